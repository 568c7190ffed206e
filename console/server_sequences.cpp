/*
 * Runs start, stop and restart as wait dialogs, and refuses to start while the port is taken.
 */
#include "console/server_sequences.h"

#include <cstdio>

#include "console/console_texts.h"

namespace tolmara::console {

void ServerSequences::Start(int port, const std::string& port_message) {
  if (server_.IsPortFree(port)) waits_.RunWaitDialog(static_cast<int>(WaitMode::kStart));
  else boxes_.Show(port_message, texts::kCaptionError, Buttons::kOk);
}

void ServerSequences::Stop() { waits_.RunWaitDialog(static_cast<int>(WaitMode::kStop)); }

void ServerSequences::Restart(int port) {
  if (server_.IsServerRunning()) Stop();
  char message[256];
  // The port is formatted into the restart's own message, which is cut at 255 bytes if it runs
  // longer.
  std::snprintf(message, sizeof message, texts::kPortTakenAfterSave, port);
  Start(port, message);
}

}  // namespace tolmara::console
