/*
 * Lets a service program run under systemd through calls shaped like the Windows service
 * dispatcher. StartServiceCtrlDispatcher records the single service in a process-wide pointer,
 * blocks the control signals and starts service_main on a detached thread. It then loops on
 * sigtimedwait, passing each signal's control code to the handler stored by
 * RegisterServiceCtrlHandler. SetServiceStatus sends the matching notification to NOTIFY_SOCKET,
 * and reporting stopped ends the loop.
 */
#include "platform/service_dispatcher.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/service_manager.h"
#include "platform/socket_address.h"

namespace tolmara::platform {

// What the manager knows of the one service this process runs.
struct ServiceStatusTarget {
  std::string name;
  std::string notify_socket;
  // Atomic because the service thread stores the handler while the dispatcher thread reads it.
  std::atomic<ServiceHandlerFunction> handler{nullptr};
  // Set by SetServiceStatus from any thread; the dispatcher sees it within one 200 ms tick.
  std::atomic<bool> stopped{false};
};

namespace {

// Set once by the dispatcher; the process runs one service at most.
std::atomic<ServiceStatusTarget*> running_service{nullptr};

sigset_t ControlSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal_number : {SIGTERM, SIGUSR1, SIGUSR2, SIGHUP}) sigaddset(&set, signal_number);
  return set;
}

uint32_t ControlFor(int signal_number) {
  switch (signal_number) {
    case SIGTERM: return kControlStop;
    case SIGUSR1: return kControlPause;
    case SIGUSR2: return kControlContinue;
    // SIGHUP, the only other signal in the control set, maps to interrogate.
    default: return kControlInterrogate;
  }
}

bool Notify(const std::string& socket_path, const std::string& message) {
  sockaddr_un address;
  socklen_t length = 0;
  if (!MakeUnixAddress(socket_path, &address, &length)) return false;
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // MSG_NOSIGNAL keeps a send error from raising SIGPIPE, and a short send counts as failure.
  const bool sent = ::sendto(fd, message.data(), message.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&address),
                             length) == static_cast<ssize_t>(message.size());
  ::close(fd);
  return sent;
}

std::string NotificationFor(uint32_t state) {
  switch (state) {
    // READY=1 is what completes the start of a Type=notify unit; the STATUS text is what systemctl
    // shows.
    case kServiceRunning: return "READY=1\nSTATUS=running";
    case kServicePaused: return "STATUS=paused";
    case kServiceStopped: return "STOPPING=1\nSTATUS=stopped";
    case kServiceStartPending: return "STATUS=start pending";
    // Unlisted states are sent as their number, for example 3 becomes "STATUS=state 3".
    default: return "STATUS=state " + std::to_string(state);
  }
}

}  // namespace

bool StartServiceCtrlDispatcher(const std::string& name, ServiceMainFunction service_main, int* error) {
  const char* notify_socket = std::getenv("NOTIFY_SOCKET");
  // A second call in the same process fails the same way, since only one service is kept.
  if (notify_socket == nullptr || *notify_socket == '\0' || running_service.load() != nullptr) {
    *error = kErrorFailedServiceControllerConnect;
    return false;
  }
  auto* service = new ServiceStatusTarget{name, notify_socket};  // lives as long as the process
  running_service = service;
  ServiceManager::RecordProcessId(name, ::getpid());

  // Controls are taken only here; every thread started from now on blocks them.
  const sigset_t controls = ControlSignals();
  ::pthread_sigmask(SIG_BLOCK, &controls, nullptr);
  static char program_name[] = "service";
  static char* arguments[] = {program_name, nullptr};
  std::thread(service_main, 1, arguments).detach();  // may still wait for its work when we return

  while (!service->stopped) {
    // The timeout lets the loop notice a stop reported from another thread even when no signal
    // arrives.
    timespec tick{0, 200 * 1000 * 1000};
    const int signal_number = ::sigtimedwait(&controls, nullptr, &tick);
    if (signal_number < 0) continue;
    if (ServiceHandlerFunction handler = service->handler.load()) handler(ControlFor(signal_number));
  }
  return true;
}

ServiceStatusHandle RegisterServiceCtrlHandler(const std::string& name, ServiceHandlerFunction handler) {
  ServiceStatusTarget* service = running_service.load();
  if (service == nullptr || service->name != name || handler == nullptr) return nullptr;
  service->handler = handler;
  return service;
}

bool SetServiceStatus(ServiceStatusHandle handle, const ServiceStatus& status) {
  if (handle == nullptr) return false;
  const bool sent = Notify(handle->notify_socket, NotificationFor(status.current_state));
  if (status.current_state == kServiceStopped) handle->stopped = true;
  return sent;
}

}  // namespace tolmara::platform
