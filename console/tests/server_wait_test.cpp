/*
 * Drives ServerWait by hand: Begin performs the launches or stop signals for its mode, then each
 * OnTimer call stands for a poll or timeout tick until the wait ends. The scripted server records
 * its calls, so each test checks both the order of calls and the single error box shown.
 */
#include <gtest/gtest.h>

#include "console/console_texts.h"
#include "fakes.h"

namespace tolmara::console {
namespace {

using Calls = std::vector<std::string>;

struct ImmediateFailure {
  const char* what;
  int mode;
  void (*script)(ScriptedServer&);
  Calls calls;
  const char* message;
};

// After any failed step the wait appends SignalKeeperStop then SignalDaemonStop, so a failed
// keeper signal is tried a second time, and a daemon that never launched means StartKeeper is
// never called.
const ImmediateFailure kFailures[] = {
    {"daemon cannot be launched", 1, [](ScriptedServer& s) { s.daemon_starts = false; },
     {"StartDaemon", "SignalKeeperStop", "SignalDaemonStop"}, texts::kStartFailed},
    {"keeper cannot be launched", 1, [](ScriptedServer& s) { s.keeper_starts = false; },
     {"StartDaemon", "StartKeeper", "SignalKeeperStop", "SignalDaemonStop"}, texts::kStartFailed},
    {"only the keeper is alive", 2, [](ScriptedServer& s) { s.daemon_event = false; },
     {"SignalDaemonStop", "SignalKeeperStop", "SignalDaemonStop"}, texts::kStopSignalFailed},
    {"keeper's event is missing", 2, [](ScriptedServer& s) { s.keeper_event = false; },
     {"SignalDaemonStop", "SignalKeeperStop", "SignalKeeperStop", "SignalDaemonStop"}, texts::kStopSignalFailed},
};

TEST(ServerWaitTest, LaunchOrSignalFailuresEndAtOnceAndUndoBothHalves) {
  for (const ImmediateFailure& f : kFailures) {
    ScriptedServer server;
    f.script(server);
    RecordingBoxes boxes;
    ServerWait wait(f.mode, server, boxes);
    wait.Begin();
    // A failure ends the wait inside Begin, with timers stopped and one error box.
    EXPECT_TRUE(wait.ended()) << f.what;
    EXPECT_EQ(wait.result(), ServerWait::kResultFailed) << f.what;
    EXPECT_FALSE(wait.timers_running()) << f.what;
    EXPECT_EQ(server.calls, f.calls) << f.what;
    EXPECT_EQ(boxes.shown, (std::vector<ShownMessage>{{f.message, texts::kCaptionError, Buttons::kOk}})) << f.what;
  }
}

TEST(ServerWaitTest, StartEndsAtTheFirstTickThatSeesTheServer) {
  ScriptedServer server;
  RecordingBoxes boxes;
  ServerWait wait(1, server, boxes);
  wait.Begin();
  // Start launches the daemon before the keeper and shows the starting text.
  EXPECT_EQ(wait.text(), texts::kStarting);
  EXPECT_EQ(server.calls, (Calls{"StartDaemon", "StartKeeper"}));
  EXPECT_TRUE(wait.timers_running());
  // A poll while the server is not yet running leaves the wait open.
  wait.OnTimer(ServerWait::kPollTimer);
  EXPECT_FALSE(wait.ended());
  server.running = true;
  wait.OnTimer(ServerWait::kPollTimer);
  EXPECT_TRUE(wait.ended());
  EXPECT_EQ(wait.result(), ServerWait::kResultDone);
  EXPECT_TRUE(boxes.shown.empty());
}

TEST(ServerWaitTest, StopEndsWhenBothAreGone) {
  ScriptedServer server;
  server.running = true;
  RecordingBoxes boxes;
  ServerWait wait(2, server, boxes);
  wait.Begin();
  EXPECT_EQ(wait.text(), texts::kStopping);
  // Stop signals the daemon first, then the keeper.
  EXPECT_EQ(server.calls, (Calls{"SignalDaemonStop", "SignalKeeperStop"}));
  wait.OnTimer(ServerWait::kPollTimer);
  EXPECT_FALSE(wait.ended());
  server.running = false;
  wait.OnTimer(ServerWait::kPollTimer);
  EXPECT_EQ(wait.result(), ServerWait::kResultDone);
}

TEST(ServerWaitTest, TimeOutReportsAFaultAndCountsAsDone) {
  ScriptedServer server;
  server.running = true;  // a daemon that ignores its stop event
  RecordingBoxes boxes;
  ServerWait wait(2, server, boxes);
  wait.Begin();
  // Seven polls with the server still up don't end the wait; only the timeout tick does.
  for (int tick = 0; tick < 7; ++tick) wait.OnTimer(ServerWait::kPollTimer);
  EXPECT_FALSE(wait.ended());
  wait.OnTimer(ServerWait::kTimeoutTimer);
  EXPECT_TRUE(wait.ended());
  EXPECT_FALSE(wait.timers_running());
  // A timeout shows kServerFault yet still returns kResultDone.
  EXPECT_EQ(wait.result(), ServerWait::kResultDone);
  EXPECT_EQ(boxes.shown, (std::vector<ShownMessage>{{texts::kServerFault, texts::kCaptionError, Buttons::kOk}}));
  wait.OnTimer(ServerWait::kTimeoutTimer);
  EXPECT_EQ(boxes.shown.size(), 1u) << "an ended wait takes no more ticks";
}

TEST(ServerWaitTest, OtherModesDoNothingButWait) {
  ScriptedServer server;
  RecordingBoxes boxes;
  // Mode 3 makes no server calls but still runs its timers and shows the start text.
  ServerWait wait(3, server, boxes);
  wait.Begin();
  EXPECT_TRUE(server.calls.empty());
  EXPECT_TRUE(wait.timers_running());
  EXPECT_EQ(wait.text(), texts::kStarting);
}

}  // namespace
}  // namespace tolmara::console
