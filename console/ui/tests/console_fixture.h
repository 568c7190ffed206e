// A console sheet on a temporary installation (a copy of the stage with its own
// port, object directory and registry), with message boxes answered by the test.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "console/tests/fakes.h"
#include "console/ui/prop_sheet.h"
#include "testsupport/test_support.h"

namespace tolmara::console::ui {

// A server that comes up the moment it is launched and goes down when told to.
class InstantServer : public ScriptedServer {
 public:
  bool StartDaemon() override;
  bool SignalKeeperStop() override;
};

struct ConsoleOptions {
  bool real_server = false;  // the staged daemon and keeper, for real
  bool tray_available = true;
  // The settings file for the installation's port; the staged default when empty.
  std::function<std::string(int port)> settings = {};
};

class TestConsole {
 public:
  explicit TestConsole(const ConsoleOptions& options = {});
  ~TestConsole();

  CPropSheet& sheet() { return *sheet_; }
  ServerControl& server() { return *server_; }
  InstantServer& instant() { return instant_; }
  RecordingBoxes& boxes() { return boxes_; }
  testing::Installation& install() { return install_; }
  int port() const { return port_; }
  std::string SettingsPath() const { return install_.Path("tolmara.ini"); }
  std::string SettingsText() const { return testing::ReadFile(SettingsPath()); }

  template <typename T>
  T* Control(Page page, int id) {
    return sheet_->PageOf(page)->ControlAs<T>(id);
  }

 private:
  testing::TempDir registry_;
  testing::ScopedEnv registry_env_;
  testing::Installation install_;
  int port_;
  InstantServer instant_;
  std::unique_ptr<SystemServerControl> system_;
  ServerControl* server_;
  RecordingBoxes boxes_;
  std::unique_ptr<CPropSheet> sheet_;
};

}  // namespace tolmara::console::ui
