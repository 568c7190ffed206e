// The wait that every start and stop runs in: launch or signal at its start,
// poll every 500 ms until the target state is seen, give up after 4000 ms.
// Driven by timer ticks, so the Qt dialog only shows it and tests tick it.
#pragma once
#include <string>

#include "console/message_boxes.h"
#include "console/server_control.h"

namespace tolmara::console {

enum class WaitMode { kStart = 1, kStop = 2 };

class ServerWait {
 public:
  static constexpr int kPollTimer = 500;
  static constexpr int kPollInterval = 500;     // ms
  static constexpr int kTimeoutTimer = 501;
  static constexpr int kTimeoutInterval = 4000;  // ms
  // Modal results.
  static constexpr int kResultDone = 1;    // target state seen, or timed out
  static constexpr int kResultFailed = 2;  // launching or signalling failed at once

  ServerWait(int mode, ServerControl& server, MessageBoxes& boxes) : mode_(mode), server_(server), boxes_(boxes) {}

  // The dialog's initialisation. Afterwards, unless ended(), both timers run.
  void Begin();
  void OnTimer(int timer_id);

  bool ended() const { return ended_; }
  int result() const { return result_; }
  bool timers_running() const { return timers_running_; }
  // The static text the dialog shows.
  const std::string& text() const { return text_; }

 private:
  void End(int result);
  void FailAtOnce(const char* message);

  int mode_;
  ServerControl& server_;
  MessageBoxes& boxes_;
  std::string text_ = "正在启动认证服务器，请稍候！";
  bool ended_ = false;
  bool timers_running_ = false;
  int result_ = 0;
};

// Runs the wait in a mode and returns its modal result: the Qt dialog, or a
// blocking loop where there is no screen.
class WaitDialogRunner {
 public:
  virtual ~WaitDialogRunner() = default;
  virtual int RunWaitDialog(int mode) = 0;
};

// Ticks a ServerWait on the calling thread with real sleeps.
class BlockingWaitRunner : public WaitDialogRunner {
 public:
  BlockingWaitRunner(ServerControl& server, MessageBoxes& boxes) : server_(server), boxes_(boxes) {}
  int RunWaitDialog(int mode) override;

 private:
  ServerControl& server_;
  MessageBoxes& boxes_;
};

}  // namespace tolmara::console
