/*
 * Steps a start or a stop through launch, polling and timeout as timer events. BlockingWaitRunner
 * replays those ticks with real sleeps where no dialog exists.
 */
#include "console/server_wait.h"

#include <thread>

#include "console/console_texts.h"

namespace tolmara::console {

void ServerWait::End(int result) {
  ended_ = true;
  timers_running_ = false;
  result_ = result;
}

// Undoes a half start or a half stop: the keeper first, then the daemon.
void ServerWait::FailAtOnce(const char* message) {
  boxes_.Show(message, texts::kCaptionError, Buttons::kOk);
  server_.SignalKeeperStop();
  server_.SignalDaemonStop();
  End(kResultFailed);
}

void ServerWait::Begin() {
  if (mode_ == static_cast<int>(WaitMode::kStart)) {
    text_ = texts::kStarting;
    // Short-circuits: when the daemon start fails, the keeper is never launched, yet FailAtOnce
    // still signals both to stop.
    if (!server_.StartDaemon() || !server_.StartKeeper()) return FailAtOnce(texts::kStartFailed);
  } else if (mode_ == static_cast<int>(WaitMode::kStop)) {
    text_ = texts::kStopping;
    if (!server_.SignalDaemonStop() || !server_.SignalKeeperStop()) return FailAtOnce(texts::kStopSignalFailed);
  }
  // A mode other than start or stop sets no text and launches nothing, but it still polls until
  // the timeout ends it.
  timers_running_ = true;
}

void ServerWait::OnTimer(int timer_id) {
  if (ended_) return;
  if (timer_id == kPollTimer) {
    const bool running = server_.IsServerRunning();
    if ((mode_ == static_cast<int>(WaitMode::kStart) && running) ||
        (mode_ == static_cast<int>(WaitMode::kStop) && !running))
      End(kResultDone);
  } else if (timer_id == kTimeoutTimer) {
    timers_running_ = false;
    boxes_.Show(texts::kServerFault, texts::kCaptionError, Buttons::kOk);
    // A timeout ends with kResultDone, not kResultFailed, after the fault message.
    End(kResultDone);
  }
}

int BlockingWaitRunner::RunWaitDialog(int mode) {
  ServerWait wait(mode, server_, boxes_);
  wait.Begin();
  for (int elapsed = 0; !wait.ended();) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ServerWait::kPollInterval));
    elapsed += ServerWait::kPollInterval;
    wait.OnTimer(ServerWait::kPollTimer);
    // Ticks fall at 500, 1000 and so on up to 4000 ms. On the eighth tick the poll runs first, so
    // a state reached by then still ends the wait without the fault box.
    if (!wait.ended() && elapsed >= ServerWait::kTimeoutInterval) wait.OnTimer(ServerWait::kTimeoutTimer);
  }
  return wait.result();
}

}  // namespace tolmara::console
