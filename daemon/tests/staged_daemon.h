// A copy of the staged installation with its own port, object directory and
// daemon, for the tests that run the daemon against a database as a process.
#pragma once
#include <glob.h>
#include <signal.h>

#include <filesystem>
#include <memory>
#include <string>

#include "daemon/tests/radclient.h"
#include "platform/port_probe.h"
#include "testsupport/database_servers.h"
#include "testsupport/test_support.h"

namespace tolmara::daemon {

// An empty PART always counts as found.
inline bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class StagedDaemon {
 public:
  // Copies the five listed files into a fresh installation and gives it a UDP port that was free
  // when chosen.
  StagedDaemon()
      : install_({"tolmarad", "libvantrel.so", "libdrusket.so", "tolmara.ini", "users.db"}),
        port_(tolmara::testing::FreeUdpPort()) {
    install_.UsePort(port_);
  }
  // Only a daemon that Start launched is stopped.
  ~StagedDaemon() {
    if (daemon_) Stop();
  }

  // FROM must match the installed settings text exactly. UseServer and UseStandby depend on the
  // default lines they name being present.
  void Configure(const std::string& from, const std::string& to) { install_.ReplaceInSettings(from, to); }

  void UseServer(const tolmara::testing::DatabaseServer& server, const std::string& connection_extra = {}) {
    Configure("Provider = SQLite3", "Provider = " + server.Provider());
    Configure("ConnectionString = Database=users.db;NoCreat=1",
              "ConnectionString = " + server.ConnectionString() + connection_extra);
  }
  // The stand-in module (daemon/tests' TOLMARA_STANDIN_MODULE) in place of the real one.
  void UseStandinModule() {
    // overwrite_existing is needed because the constructor has already installed libdrusket.so.
    std::filesystem::copy_file(TOLMARA_STANDIN_MODULE, Path("libdrusket.so"),
                               std::filesystem::copy_options::overwrite_existing);
  }
  void UseStandby(const tolmara::testing::DatabaseServer& server) {
    // Puts the standby line directly after the section header.
    Configure("[AdoCfg]\n", "[AdoCfg]\nStandbyConnectionString = " + server.ConnectionString() + "\n");
  }

  bool Start() {
    // The variable is set only for the length of Start, which covers the moment the daemon process
    // is created.
    tolmara::testing::ScopedEnv objects("TOLMARA_OBJECT_DIR", install_.object_dir());
    daemon_ = std::make_unique<tolmara::testing::Process>(install_.Path("tolmarad"));
    // Returns true once the port is taken within 10 s. On false the process is still held, so the
    // destructor stops it.
    return tolmara::testing::WaitUntil([&] { return !platform::IsPortFree(port_); }, std::chrono::seconds(10));
  }

  // Stops the daemon and waits for its end; its process id.
  pid_t Stop() {
    // The exit code is dropped here; call Terminate to check it.
    Terminate();
    return daemon_->pid();
  }
  // The same; the daemon's exit code.
  int Terminate() {
    daemon_->Kill(SIGTERM);
    // Waits up to 10 s after SIGTERM.
    return daemon_->Wait(std::chrono::seconds(10));
  }

  int port() const { return port_; }
  pid_t pid() const { return daemon_->pid(); }
  std::string Path(const std::string& name) const { return install_.Path(name); }

  // Runs radclient with ATTRIBUTES against this daemon's port. Accepts and Rejects only search its
  // output for the received code.
  std::string Ask(const std::string& attributes) { return Radclient(install_.Path("request"), port_, attributes); }
  bool Accepts(const std::string& attributes) { return Has(Ask(attributes), "Received Access-Accept"); }
  bool Rejects(const std::string& attributes) { return Has(Ask(attributes), "Received Access-Reject"); }

  std::string Log() {
    std::string all;
    glob_t found{};
    // glob sorts its matches, so the files are joined in name order. When nothing matches, the
    // result is empty.
    if (::glob(install_.Path("log/*.log").c_str(), 0, nullptr, &found) == 0)
      for (size_t n = 0; n < found.gl_pathc; ++n) all += tolmara::testing::ReadFile(found.gl_pathv[n]);
    ::globfree(&found);
    return all;
  }

 private:
  tolmara::testing::Installation install_;
  int port_;
  // Null until Start.
  std::unique_ptr<tolmara::testing::Process> daemon_;
};

}  // namespace tolmara::daemon
