/*
 * Records each call in order and answers from fields the test sets: message boxes take their
 * answers from a queue, and each server method logs its own name and returns its flag.
 */
#include "fakes.h"

namespace tolmara::console {

int RecordingBoxes::Show(const std::string& text, const std::string& caption, Buttons buttons, Icon icon) {
  shown.push_back({text, caption, buttons, icon});
  if (answers.empty()) return buttons == Buttons::kYesNo ? kIdYes : kIdOk;
  const int answer = answers.front();
  answers.erase(answers.begin());
  return answer;
}

bool ScriptedServer::IsServerRunning() {
  calls.push_back("IsServerRunning");
  return running;
}
bool ScriptedServer::StartDaemon() {
  calls.push_back("StartDaemon");
  return daemon_starts;
}
bool ScriptedServer::StartKeeper() {
  calls.push_back("StartKeeper");
  return keeper_starts;
}
bool ScriptedServer::SignalDaemonStop() {
  calls.push_back("SignalDaemonStop");
  return daemon_event;
}
bool ScriptedServer::SignalKeeperStop() {
  calls.push_back("SignalKeeperStop");
  return keeper_event;
}
bool ScriptedServer::IsPortFree(int port) {
  // The port goes into the log with the name, so a test can see which port was probed.
  calls.push_back("IsPortFree " + std::to_string(port));
  return port_free;
}

}  // namespace tolmara::console
