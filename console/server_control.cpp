/*
 * Decides how the console starts, stops and watches the server: either the programs beside it,
 * through their named mutexes and events, or a service-manager unit when the installation names
 * one. ServerControlFor picks the variant once. The unit variant keeps the inherited mutex check
 * and port probe and replaces only starting and stopping.
 */
#include "console/server_control.h"

#include <fstream>

#include "common/tolmara_names.h"
#include "platform/named_event.h"
#include "platform/named_mutex.h"
#include "platform/port_probe.h"
#include "platform/run_program.h"
#include "platform/unit_control.h"

namespace tolmara::console {

using platform::EventOpenResult;
using platform::NamedEvent;
using platform::NamedMutex;

bool SystemServerControl::IsServerRunning() {
  const bool daemon = NamedMutex::Exists(names::kDaemonMutex);
  const bool keeper = NamedMutex::Exists(names::kKeeperMutex);
  // Either process alone counts as running, so a stop wait ends only once both mutexes are gone.
  return daemon || keeper;
}

std::string SystemServerControl::QuotedPath(const char* program) const {
  return "\"" + install_dir_ + "/" + program + "\"";
}

bool SystemServerControl::StartDaemon() { return platform::RunProgram(QuotedPath(names::kDaemonProgram), "", 1); }
bool SystemServerControl::StartKeeper() { return platform::RunProgram(QuotedPath(names::kKeeperProgram), "", 0); }

// Any event outcome other than kSet counts as failure, which makes a stop wait fail at once.
bool SystemServerControl::SignalDaemonStop() { return NamedEvent::Set(names::kDaemonEvent) == EventOpenResult::kSet; }
bool SystemServerControl::SignalKeeperStop() { return NamedEvent::Set(names::kKeeperEvent) == EventOpenResult::kSet; }

bool SystemServerControl::IsPortFree(int port) { return platform::IsPortFree(port); }

bool UnitServerControl::StartDaemon() { return platform::ControlUnit("start", unit_); }
bool UnitServerControl::StartKeeper() { return true; }
bool UnitServerControl::SignalDaemonStop() { return platform::ControlUnit("stop", unit_); }
bool UnitServerControl::SignalKeeperStop() {
  // The event's outcome is ignored: with no keeper running there is nothing to stop, and that is
  // no failure.
  NamedEvent::Set(names::kKeeperEvent);
  return true;
}

std::unique_ptr<ServerControl> ServerControlFor(const std::string& install_dir) {
  std::ifstream file(install_dir + "/" + names::kServiceUnitFile);
  std::string unit;
  if (file && std::getline(file, unit) && platform::IsServiceUnitName(unit))
    return std::make_unique<UnitServerControl>(install_dir, unit);
  return std::make_unique<SystemServerControl>(install_dir);
}

}  // namespace tolmara::console
