// Server control against the staged daemon and keeper, run for real.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "common/tolmara_names.h"
#include "console/console_texts.h"
#include "console/server_sequences.h"
#include "fakes.h"
#include "platform/named_event.h"
#include "platform/named_mutex.h"
#include "testsupport/test_support.h"

namespace tolmara::console {
namespace {

using platform::NamedMutex;
using tolmara::testing::Installation;
using tolmara::testing::WaitUntil;
using namespace std::chrono_literals;

class ServerControlProcessTest : public ::testing::Test {
 protected:
  ServerControlProcessTest()
      : install_({"Tolmara_Keeper", "tolmarad", "libvantrel.so", "libdrusket.so", "tolmara.ini", "users.db"}),
        port_(tolmara::testing::FreeUdpPort()) {
    install_.UsePort(port_);
  }
  ~ServerControlProcessTest() override { tolmara::testing::StopServerProcesses(); }

  Installation install_;
  int port_;
  // server_ reads install_'s directory, and waits_ and sequences_ take references to members
  // declared above them, so this order must hold.
  SystemServerControl server_{install_.dir()};
  RecordingBoxes boxes_;
  BlockingWaitRunner waits_{server_, boxes_};
  ServerSequences sequences_{server_, waits_, boxes_};
};

TEST_F(ServerControlProcessTest, StartThenStopBringsBothProcessesUpAndDown) {
  EXPECT_FALSE(server_.IsServerRunning());
  // The port is free, so this launches both processes.
  sequences_.Start(port_, "port taken");
  EXPECT_TRUE(server_.IsServerRunning());
  // Both named mutexes must appear, and the daemon must bind its UDP port, within four seconds
  // each.
  EXPECT_TRUE(WaitUntil([] { return NamedMutex::Exists(names::kDaemonMutex) && NamedMutex::Exists(names::kKeeperMutex); }, 4s));
  EXPECT_TRUE(WaitUntil([&] { return !server_.IsPortFree(port_); }, 4s)) << "the daemon holds its port";

  // The running daemon now holds the port, so this second start only shows the given message.
  sequences_.Start(port_, "port taken");
  EXPECT_EQ(boxes_.shown, (std::vector<ShownMessage>{{"port taken", texts::kCaptionError, Buttons::kOk}}));

  // Mode 2 stops the server.
  EXPECT_EQ(waits_.RunWaitDialog(2), ServerWait::kResultDone);
  EXPECT_FALSE(server_.IsServerRunning());
  EXPECT_EQ(boxes_.shown.size(), 1u);
}

TEST_F(ServerControlProcessTest, MissingDaemonFailsAtOnceWithoutLaunchingTheKeeper) {
  ::unlink(install_.Path("tolmarad").c_str());
  EXPECT_EQ(waits_.RunWaitDialog(1), ServerWait::kResultFailed);
  EXPECT_EQ(boxes_.shown, (std::vector<ShownMessage>{{texts::kStartFailed, texts::kCaptionError, Buttons::kOk}}));
  // The keeper was never launched, so its mutex never appears.
  EXPECT_FALSE(NamedMutex::Exists(names::kKeeperMutex));
}

TEST_F(ServerControlProcessTest, DaemonThatExitsAtOnceStillCountsAsStartedThroughTheKeeper) {
  // The launch itself succeeds even though this daemon exits at once, and the keeper keeps the
  // server counted as running.
  tolmara::testing::WriteFile(install_.Path("tolmarad"), "#!/bin/sh\nexit 0\n");
  ::chmod(install_.Path("tolmarad").c_str(), 0755);
  EXPECT_EQ(waits_.RunWaitDialog(1), ServerWait::kResultDone);
  EXPECT_TRUE(boxes_.shown.empty());
  EXPECT_TRUE(NamedMutex::Exists(names::kKeeperMutex));

  // Only the keeper is alive: the daemon's event is missing, and the keeper is still told to stop.
  EXPECT_EQ(waits_.RunWaitDialog(2), ServerWait::kResultFailed);
  EXPECT_EQ(boxes_.shown, (std::vector<ShownMessage>{{texts::kStopSignalFailed, texts::kCaptionError, Buttons::kOk}}));
  // The keeper got its stop signal despite the failure and releases its mutex within four seconds.
  EXPECT_TRUE(WaitUntil([] { return !NamedMutex::Exists(names::kKeeperMutex); }, 4s));
}

}  // namespace
}  // namespace tolmara::console
