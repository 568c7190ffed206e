/*
 * Runs the autorun program as a service. RunServiceProgram hands ServiceMain to the dispatcher.
 * ServiceMain registers ServiceHandler, reports running, then runs mainfun on a worker thread and
 * joins it. mainfun reads the console directory from the product's registry key, starts the
 * console hidden and waits for it to end. ServiceMain and ServiceHandler share service_status and
 * status_handle, and every status report sends the whole of service_status. Steps and failures go
 * to the event log as informational events.
 */
#include "autorun/autorun_service.h"

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <thread>

#include "common/tolmara_names.h"
#include "platform/event_log.h"
#include "platform/registry.h"
#include "platform/run_program.h"
#include "platform/service_dispatcher.h"

namespace tolmara::autorun {
namespace {

using namespace platform;

// The service's status as the manager last heard it; written by the service main
// thread before the worker exists and by the handler afterwards.
ServiceStatus service_status;
// Stays null until RegisterServiceCtrlHandler succeeds; every SetServiceStatus call passes it.
ServiceStatusHandle status_handle = nullptr;

// FORMAT must take exactly one int. Text longer than 99 characters is cut by snprintf before it is
// logged.
void ReportFormatted(const char* format, int number) {
  char text[100];
  std::snprintf(text, sizeof text, format, number);
  ReportInfoEvent(text);
}

}  // namespace

// snprintf returns the length the line needs, so a line that would not fit is detected instead of
// silently cut. For example, "/opt/tolmara" gives "\"/opt/tolmara/TolmaraConf\" -Hide".
std::string ConsoleCommandLine(const std::string& directory) {
  char command_line[260] = {};
  const int length = std::snprintf(command_line, sizeof command_line, "\"%s/%s\" -Hide", directory.c_str(),
                                   names::kConsoleProgram);
  // Negative means an encoding error, and 260 or more means the line did not fit; both give empty.
  // The fixed part around the directory takes 20 characters, so a 239-character directory gives
  // exactly 259 and a 240-character one is refused.
  if (length < 0 || length >= static_cast<int>(sizeof command_line)) return {};
  return command_line;
}

void ReportInfoEvent(const std::string& text) {
  // When the event itself cannot be written, the failure goes to the debug output with whatever
  // errno holds after the failed call.
  if (!platform::ReportInfoEvent(names::kAutoRunService, text)) {
    char line[100];
    std::snprintf(line, sizeof line, "ReportEvent fail, error code = %d", errno);
    OutputDebugLine(line);
  }
}

void mainfun() {
  ReportInfoEvent("mainfun");
  auto key = RegistryKey::Open(names::kProductKey);
  std::string directory;
  // A missing key or value ends the worker quietly. The service keeps answering controls, as the
  // test without a directory value shows.
  if (!key || !key->ReadString(names::kConsoleDirectoryValue, &directory)) return;
  if (directory.size() > 259) directory.resize(259);  // what the 260-byte buffer holds
  const std::string command_line = ConsoleCommandLine(directory);
  if (command_line.empty()) {
    // Refused rather than cut: a cut path would start some other program.
    ReportFormatted("CreateProcess fail, Error code = %d", ENAMETOOLONG);
    return;
  }
  int error = 0;
  // A negative pid means no child was started; the reason is left in error.
  const pid_t console = CreateChildProcess(command_line, &error);
  if (console < 0) {
    ReportFormatted("CreateProcess fail, Error code = %d", error);
    return;
  }
  // Blocks until the console exits, so the worker, and ServiceMain's join on it, last as long as
  // the console does.
  WaitForChildProcess(console);
}

// Answers service controls with the state they ask for.
void ServiceHandler(uint32_t control) {
  ReportInfoEvent("ServiceHandler");
  switch (control) {
    case kControlStop:
    case kControlShutdown:
      // Stop and shutdown report stopped and return early. Neither touches the worker or the
      // console, which keeps running.
      service_status.current_state = kServiceStopped;
      service_status.win32_exit_code = 0;
      service_status.check_point = 0;
      service_status.wait_hint = 0;
      SetServiceStatus(status_handle, service_status);
      return;
    case kControlPause:
      service_status.current_state = kServicePaused;
      break;
    case kControlContinue:
      service_status.current_state = kServiceRunning;
      break;
    // Any other control changes nothing, but the current status is still sent again below.
    default:
      break;
  }
  SetServiceStatus(status_handle, service_status);
}

void ServiceMain(int, char**) {
  ReportInfoEvent("ServiceMain");
  // service_status is filled in before the handler is registered, because the handler sends
  // whatever service_status holds.
  service_status = ServiceStatus{0x30, kServiceStartPending, 7, 0, 0, 0, 0};
  status_handle = RegisterServiceCtrlHandler(names::kAutoRunService, ServiceHandler);
  if (status_handle == nullptr) {
    ReportFormatted("RegisterServiceCtrlHandler fail, Error code = %d", errno);
    return;
  }
  // Running is reported before the console is started, so the manager hears of the service before
  // mainfun runs.
  service_status.current_state = kServiceRunning;
  service_status.check_point = 0;
  service_status.wait_hint = 0;
  SetServiceStatus(status_handle, service_status);
  try {
    // std::thread throws std::system_error when it cannot start a thread; the catch below reports
    // that error's code.
    std::thread worker(mainfun);
    worker.join();
  } catch (const std::system_error& failure) {
    ReportFormatted("CreateThread fail, Error code = %d", failure.code().value());
  }
}

int RunServiceProgram() {
  int error = 0;
  if (!StartServiceCtrlDispatcher(names::kAutoRunService, ServiceMain, &error))
    ReportFormatted("StartServiceCtrlDispatcher fail, Error code = %d", error);
  // Returns 0 even when the dispatcher fails; the tests expect exit code 0 in that case.
  return 0;
}

}  // namespace tolmara::autorun
