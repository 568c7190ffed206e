#include "daemon/daemon.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/tolmara_names.h"
#include "runtime/vantrel.h"

namespace tolmara::daemon {
namespace {

constexpr char kTag[] = "daemon";
constexpr mode_t kLogDirectoryMode = 0700;  // the log names users and clients
// The console gives a stop 4 s and looks every 500 ms, so the daemon must be gone
// by its look at 3.5 s; a worker that has not ended by then is left behind.
constexpr std::chrono::milliseconds kStopPatience{2500};

}  // namespace

Daemon::Daemon(std::string install_dir, std::FILE* echo_to)
    : install_dir_(std::move(install_dir)),
      settings_path_(install_dir_ + "/" + names::kSettingsFile),
      echo_to_(echo_to),
      challenges_(ChallengeLifetimeFromEnvironment()) {}

bool Daemon::Fail(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", names::kDaemonProgram, message.c_str());
  txtlog(TXTLOG_ERR, kTag, "%s", message.c_str());
  return false;
}

// The settings path and the log come first: whatever is loaded later relies on them.
// Relative paths in the settings (a SQLite database file) are taken from the
// installation directory, wherever the daemon was started from.
void Daemon::SetUpRuntime() {
  if (::chdir(install_dir_.c_str()) != 0) std::perror(install_dir_.c_str());
  const std::string log_dir = install_dir_ + "/" + names::kLogDirectory;
  config_set_path(settings_path_.c_str());
  ::mkdir(log_dir.c_str(), kLogDirectoryMode);
  txtlog_init(names::kDaemonLogName, log_dir.c_str());
  txtlog_everyday(1);
  if (echo_to_ != nullptr) echo_ = std::make_unique<LogEcho>(log_dir, echo_to_);
}

// Before the module starts, so that its start-up lines obey the settings too.
void Daemon::ApplyLogSettings() {
  txtlog_level(settings_.log_level);
  txtlog_maxsize(0);  // the daemon sets a full file aside itself (LogRotation) instead of wrapping it
}

bool Daemon::Start() {
  std::string error;
  bool already_running = false;
  alive_ = platform::NamedMutex::Create(names::kDaemonMutex, &already_running, &error);
  if (!alive_) return Fail("cannot create mutex " + std::string(names::kDaemonMutex) + ": " + error);
  if (already_running) return Fail("another tolmarad is already running");
  stop_ = platform::NamedEvent::Create(names::kDaemonEvent, &error);
  if (!stop_) return Fail("cannot create event " + std::string(names::kDaemonEvent) + ": " + error);

  if (::access(settings_path_.c_str(), R_OK) != 0)
    return Fail("cannot read settings file " + settings_path_ + ": " + std::strerror(errno));
  SettingsReading reading = ReadDaemonSettings(settings_path_);
  if (!reading.fatal.empty()) return Fail(reading.fatal);
  settings_ = reading.settings;
  ApplyLogSettings();
  for (const std::string& setting : reading.in_force) txtlog(TXTLOG_INFO, kTag, "%s", setting.c_str());
  for (const std::string& warning : reading.warnings) txtlog(TXTLOG_WARNING, kTag, "%s", warning.c_str());
  if (const std::string weak = WeakSecretWarning(settings_.shared_secret); !weak.empty())
    txtlog(TXTLOG_WARNING, kTag, "%s", weak.c_str());
  if (settings_.clients.restricted())
    txtlog(TXTLOG_INFO, kTag, "answering the %zu listed client addresses and ranges only", settings_.clients.size());
  guards_ = std::make_unique<RequestGuards>(settings_.clients, settings_, install_dir_ + "/" + names::kLogDirectory);
  guards_->log_rotation.Check();

  module_ = ModuleLibrary::Load(install_dir_, &error);
  if (!module_) return Fail(error);

  std::vector<std::string> bind_warnings;
  socket_ = RadiusSocket::Bind(settings_.listen_addresses, settings_.port, &bind_warnings, &error);
  if (!socket_) return Fail(error);
  for (const std::string& warning : bind_warnings) txtlog(TXTLOG_WARNING, kTag, "%s", warning.c_str());
  workers_ = std::make_unique<WorkerPool>(settings_, *module_, *socket_, *guards_, challenges_);
  if (!workers_->Start(settings_.threads, &error)) return Fail(error);
  txtlog(TXTLOG_INFO, kTag, "started, RADIUS on UDP port %d, Threads = %d", settings_.port, settings_.threads);
  if (challenges_.lifetime() != ChallengeStore::kLifetime)
    txtlog(TXTLOG_WARNING, kTag, "challenges expire after %lld ms (TOLMARA_CHALLENGE_LIFETIME_MS)",
           static_cast<long long>(challenges_.lifetime().count()));
  return true;
}

// The workers answer the requests; this thread only waits to be told to stop.
void Daemon::Serve() {
  pollfd watched[] = {{stop_->wait_fd(), POLLIN, 0}, {signals_.fd(), POLLIN, 0}};
  for (;;) {
    if (::poll(watched, 2, -1) < 0 && errno != EINTR) return;
    if ((watched[0].revents & POLLIN) && stop_->IsSet()) {
      txtlog(TXTLOG_INFO, kTag, "stop event set, stopping");
      return;
    }
    if ((watched[1].revents & POLLIN) && signals_.Received()) {
      txtlog(TXTLOG_INFO, kTag, "stop signal received, stopping");
      return;
    }
  }
}

void Daemon::LogDrops() {
  guards_->reject_lines.Flush(std::chrono::steady_clock::now(), true);
  if (const std::string drops = guards_->drops.Summary(); !drops.empty())
    txtlog(TXTLOG_INFO, kTag, "requests dropped: %s", drops.c_str());
}

// A lookup stuck in the database (a server that accepted and went silent) would
// hold the stop for as long as it lasts. Its worker still uses the module, the
// socket and the guards, so nothing is destroyed: the port and the names are
// freed and the process ends here; the client asks again, of the next daemon.
// The late worker may still write a line after "stopped", or be cut off.
void Daemon::LeaveLateWorkers() {
  txtlog(TXTLOG_WARNING, kTag, "a worker has not ended %lld ms after the stop; stopping without it",
         static_cast<long long>(kStopPatience.count()));
  LogDrops();
  socket_->ReleasePort();
  stop_.reset();
  alive_.reset();
  txtlog(TXTLOG_INFO, kTag, "stopped");
  if (echo_) echo_->Flush();
  std::_Exit(0);
}

int Daemon::Run() {
  SetUpRuntime();
  if (!Start()) {
    echo_.reset();
    return 1;
  }
  Serve();
  if (!workers_->Stop(kStopPatience)) LeaveLateWorkers();
  workers_.reset();
  LogDrops();
  socket_.reset();
  module_.reset();
  stop_.reset();
  alive_.reset();
  txtlog(TXTLOG_INFO, kTag, "stopped");
  echo_.reset();
  return 0;
}

}  // namespace tolmara::daemon
