// The service program's side of the service control manager. The program is
// connected to the manager when NOTIFY_SOCKET is set; status reports go out as
// systemd notifications and controls arrive as signals: SIGTERM stop, SIGUSR1
// pause, SIGUSR2 continue, SIGHUP interrogate.
#pragma once
#include <cstdint>
#include <string>

namespace tolmara::platform {

// The Windows number for a program that was not started by the manager.
inline constexpr int kErrorFailedServiceControllerConnect = 1063;

enum ServiceState : uint32_t {
  kServiceStopped = 1,
  kServiceStartPending = 2,
  kServiceRunning = 4,
  kServicePaused = 7,
};

enum ServiceControl : uint32_t {
  kControlStop = 1,
  kControlPause = 2,
  kControlContinue = 3,
  kControlInterrogate = 4,
  kControlShutdown = 5,
};

struct ServiceStatus {
  uint32_t service_type = 0;
  uint32_t current_state = 0;
  uint32_t controls_accepted = 0;
  uint32_t win32_exit_code = 0;
  uint32_t service_specific_exit_code = 0;
  uint32_t check_point = 0;
  uint32_t wait_hint = 0;
};

using ServiceMainFunction = void (*)(int argc, char** argv);
using ServiceHandlerFunction = void (*)(uint32_t control);
struct ServiceStatusTarget;
using ServiceStatusHandle = ServiceStatusTarget*;

// Connects to the manager, runs SERVICE_MAIN on a thread of its own and hands each
// control to the registered handler on the calling thread, until the service has
// reported itself stopped. False at once, with *error 1063, when not connected.
bool StartServiceCtrlDispatcher(const std::string& name, ServiceMainFunction service_main, int* error);

// Null when NAME is not the service this process's dispatcher runs.
ServiceStatusHandle RegisterServiceCtrlHandler(const std::string& name, ServiceHandlerFunction handler);

bool SetServiceStatus(ServiceStatusHandle handle, const ServiceStatus& status);

}  // namespace tolmara::platform
