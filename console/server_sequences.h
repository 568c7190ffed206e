// The start, stop and restart sequences that the sheet, the running-state page
// and the settings save run.
#pragma once
#include <string>

#include "console/message_boxes.h"
#include "console/server_control.h"
#include "console/server_wait.h"

namespace tolmara::console {

class ServerSequences {
 public:
  ServerSequences(ServerControl& server, WaitDialogRunner& waits, MessageBoxes& boxes)
      : server_(server), waits_(waits), boxes_(boxes) {}

  // Starts when PORT is free; otherwise shows the caller's PORT_MESSAGE.
  void Start(int port, const std::string& port_message);
  void Stop();
  // After a save: stop when running, then start when the port is free.
  void Restart(int port);

 private:
  ServerControl& server_;
  WaitDialogRunner& waits_;
  MessageBoxes& boxes_;
};

}  // namespace tolmara::console
