#include "console/server_control.h"

#include "common/tolmara_names.h"
#include "platform/named_event.h"
#include "platform/named_mutex.h"
#include "platform/port_probe.h"
#include "platform/run_program.h"

namespace tolmara::console {

using platform::EventOpenResult;
using platform::NamedEvent;
using platform::NamedMutex;

bool SystemServerControl::IsServerRunning() {
  const bool daemon = NamedMutex::Exists(names::kDaemonMutex);
  const bool keeper = NamedMutex::Exists(names::kKeeperMutex);
  return daemon || keeper;
}

std::string SystemServerControl::QuotedPath(const char* program) const {
  return "\"" + install_dir_ + "/" + program + "\"";
}

bool SystemServerControl::StartDaemon() { return platform::RunProgram(QuotedPath(names::kDaemonProgram), "", 1); }
bool SystemServerControl::StartKeeper() { return platform::RunProgram(QuotedPath(names::kKeeperProgram), "", 0); }

bool SystemServerControl::SignalDaemonStop() { return NamedEvent::Set(names::kDaemonEvent) == EventOpenResult::kSet; }
bool SystemServerControl::SignalKeeperStop() { return NamedEvent::Set(names::kKeeperEvent) == EventOpenResult::kSet; }

bool SystemServerControl::IsPortFree(int port) { return platform::IsPortFree(port); }

}  // namespace tolmara::console
