// The authentication daemon: holds its liveness mutex and stop event, reads its
// settings, binds the RADIUS port and serves until asked to stop.
#pragma once
#include <cstdio>
#include <memory>
#include <string>

#include "daemon/challenge_store.h"
#include "daemon/daemon_settings.h"
#include "daemon/log_echo.h"
#include "daemon/module_host.h"
#include "daemon/request_guards.h"
#include "daemon/radius_socket.h"
#include "daemon/stop_signals.h"
#include "daemon/worker_pool.h"
#include "platform/named_event.h"
#include "platform/named_mutex.h"

namespace tolmara::daemon {

class Daemon {
 public:
  // With ECHO_TO, the log's lines go there as well (tolmarad --foreground).
  explicit Daemon(std::string install_dir, std::FILE* echo_to = nullptr);
  // The process exit code: 0 after a requested stop, 1 when it could not start.
  int Run();

 private:
  void SetUpRuntime();
  void ApplyLogSettings();
  bool Start();
  void Serve();
  void LogDrops();
  [[noreturn]] void LeaveLateWorkers();
  bool Fail(const std::string& message);

  std::string install_dir_;
  std::string settings_path_;
  std::FILE* echo_to_;
  std::unique_ptr<LogEcho> echo_;
  StopSignals signals_;
  std::unique_ptr<platform::NamedMutex> alive_;
  std::unique_ptr<platform::NamedEvent> stop_;
  DaemonSettings settings_;
  ChallengeStore challenges_;
  std::unique_ptr<RequestGuards> guards_;
  std::unique_ptr<ModuleLibrary> module_;
  std::unique_ptr<RadiusSocket> socket_;
  std::unique_ptr<WorkerPool> workers_;
};

}  // namespace tolmara::daemon
