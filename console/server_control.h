// Telling whether the server runs, starting it and asking it to stop, through
// the named objects and programs of the installation directory.
#pragma once
#include <memory>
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

// The daemon of a packaged installation, run by the service manager as UNIT:
// the console starts and stops the unit, never a daemon or keeper of its own, and
// the service manager, not the keeper, starts it again when it fails.
class UnitServerControl : public SystemServerControl {
 public:
  UnitServerControl(std::string install_dir, std::string unit)
      : SystemServerControl(std::move(install_dir)), unit_(std::move(unit)) {}
  bool StartDaemon() override;       // systemctl start UNIT
  bool StartKeeper() override;       // nothing to start
  bool SignalDaemonStop() override;  // systemctl stop UNIT
  bool SignalKeeperStop() override;  // a keeper started by hand stops too; none is no failure

 private:
  std::string unit_;
};

// The unit's control when INSTALL_DIR names a unit in its service-unit file, the
// programs' own otherwise (a file whose first line is no unit's name counts as none).
std::unique_ptr<ServerControl> ServerControlFor(const std::string& install_dir);

}  // namespace tolmara::console
