// Stand-ins for what the console's rules speak to: scripted answers, recorded calls.
#pragma once
#include <string>
#include <vector>

#include "console/message_boxes.h"
#include "console/server_control.h"
#include "console/server_wait.h"

namespace tolmara::console {

struct ShownMessage {
  std::string text;
  std::string caption;
  Buttons buttons;
  Icon icon = Icon::kAsButtons;
  bool operator==(const ShownMessage&) const = default;
};

class RecordingBoxes : public MessageBoxes {
 public:
  int Show(const std::string& text, const std::string& caption, Buttons buttons,
           Icon icon = Icon::kAsButtons) override;
  std::vector<ShownMessage> shown;
  std::vector<int> answers;  // given in order; then kIdYes to a yes/no question, kIdOk to the rest
};

// A server whose answers the test sets, recording every call by name.
class ScriptedServer : public ServerControl {
 public:
  bool IsServerRunning() override;
  bool StartDaemon() override;
  bool StartKeeper() override;
  bool SignalDaemonStop() override;
  bool SignalKeeperStop() override;
  bool IsPortFree(int port) override;

  bool running = false;
  bool daemon_starts = true, keeper_starts = true;
  bool daemon_event = true, keeper_event = true;
  bool port_free = true;
  std::vector<std::string> calls;
};

class RecordingWaits : public WaitDialogRunner {
 public:
  int RunWaitDialog(int mode) override {
    modes.push_back(mode);
    return ServerWait::kResultDone;
  }
  std::vector<int> modes;
};

}  // namespace tolmara::console
