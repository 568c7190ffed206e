// Telling whether the server runs, starting it and asking it to stop, through
// the named objects and programs of the installation directory.
#pragma once
#include <string>

namespace tolmara::console {

class ServerControl {
 public:
  virtual ~ServerControl() = default;
  // True while the daemon's or the keeper's mutex exists.
  virtual bool IsServerRunning() = 0;
  virtual bool StartDaemon() = 0;  // shown
  virtual bool StartKeeper() = 0;  // hidden
  virtual bool SignalDaemonStop() = 0;
  virtual bool SignalKeeperStop() = 0;
  virtual bool IsPortFree(int port) = 0;
};

// The real thing, for programs beside the console in INSTALL_DIR.
class SystemServerControl : public ServerControl {
 public:
  explicit SystemServerControl(std::string install_dir) : install_dir_(std::move(install_dir)) {}
  bool IsServerRunning() override;
  bool StartDaemon() override;
  bool StartKeeper() override;
  bool SignalDaemonStop() override;
  bool SignalKeeperStop() override;
  bool IsPortFree(int port) override;

 private:
  std::string QuotedPath(const char* program) const;
  std::string install_dir_;
};

}  // namespace tolmara::console
