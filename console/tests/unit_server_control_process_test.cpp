// Server control in an installation whose daemon the service manager runs. This
// machine runs no service manager, so a stand-in systemctl on PATH does what it
// would: it starts and stops the staged daemon, and notes each call.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "common/tolmara_names.h"
#include "console/console_texts.h"
#include "console/server_sequences.h"
#include "fakes.h"
#include "platform/named_mutex.h"
#include "testsupport/test_support.h"

namespace tolmara::console {
namespace {

using platform::NamedMutex;
using tolmara::testing::Installation;
using tolmara::testing::ReadFile;
using tolmara::testing::ScopedEnv;
using tolmara::testing::TempDir;
using tolmara::testing::WaitUntil;
using tolmara::testing::WriteFile;
using namespace std::chrono_literals;

// Notes "VERB UNIT" in $STANDIN_CALLS; "start" runs the daemon detached as the
// unit would, "stop" ends it with SIGTERM and waits for it; $STANDIN_FAIL fails all.
constexpr char kStandInSystemctl[] = R"(#!/bin/sh
echo "$*" >> "$STANDIN_CALLS"
[ -z "$STANDIN_FAIL" ] || exit 1
case "$1" in
  start) setsid "$STANDIN_DAEMON" </dev/null >/dev/null 2>&1 & echo $! > "$STANDIN_CALLS.pid" ;;
  stop) pid=$(cat "$STANDIN_CALLS.pid") && kill -TERM "$pid" && while kill -0 "$pid" 2>/dev/null; do sleep 0.05; done ;;
esac
)";

// Each test gets a staged installation on a free UDP port and a systemctl script first on PATH.
// The script logs each call to the calls file and starts or stops the staged daemon. The ScopedEnv
// members set the variables the script reads and restore them afterwards.
class UnitServerControlTest : public ::testing::Test {
 protected:
  UnitServerControlTest()
      : install_({"Tolmara_Keeper", "tolmarad", "libvantrel.so", "libdrusket.so", "tolmara.ini", "users.db"}),
        port_(tolmara::testing::FreeUdpPort()),
        path_env_("PATH", tools_.path() + ":" + std::getenv("PATH")),
        calls_env_("STANDIN_CALLS", tools_.File("calls")),
        daemon_env_("STANDIN_DAEMON", install_.Path("tolmarad")) {
    install_.UsePort(port_);
    WriteFile(tools_.File("systemctl"), kStandInSystemctl);
    ::chmod(tools_.File("systemctl").c_str(), 0755);
  }
  // The script starts daemons detached, so they are not children of the test and must be stopped
  // here.
  ~UnitServerControlTest() override { tolmara::testing::StopServerProcesses(); }

  // ServerControlFor chooses the kind of control from the installation, so the unit file is
  // written before the call.
  std::unique_ptr<ServerControl> ControlWithUnitFile(const std::string& content) {
    WriteFile(install_.Path(names::kServiceUnitFile), content);
    return ServerControlFor(install_.dir());
  }
  // Yields "" until the script has been called at least once.
  std::string Calls() const { return FileExists() ? ReadFile(tools_.File("calls")) : ""; }
  bool FileExists() const { return tolmara::testing::FileExists(tools_.File("calls")); }

  Installation install_;
  int port_;
  TempDir tools_;
  ScopedEnv path_env_;
  ScopedEnv calls_env_;
  ScopedEnv daemon_env_;
  RecordingBoxes boxes_;
};

TEST_F(UnitServerControlTest, StartAndStopGoThroughTheUnitAndNoKeeperIsStarted) {
  auto server = ControlWithUnitFile("tolmarad.service\n");
  BlockingWaitRunner waits(*server, boxes_);
  ServerSequences sequences(*server, waits, boxes_);

  // No message appears, and the calls file shows the start went through systemctl; the daemon's
  // mutex appears once it runs.
  sequences.Start(port_, "port taken");
  EXPECT_TRUE(boxes_.shown.empty());
  EXPECT_EQ(Calls(), "start tolmarad.service\n");
  EXPECT_TRUE(WaitUntil([] { return NamedMutex::Exists(names::kDaemonMutex); }, 4s));
  EXPECT_FALSE(NamedMutex::Exists(names::kKeeperMutex)) << "the service manager restarts the daemon, not a keeper";

  // A save's restart: stop through the unit, then start through it again.
  sequences.Restart(port_);
  EXPECT_TRUE(boxes_.shown.empty());
  // The calls file accumulates across Start, Restart and Stop, one line per systemctl call.
  EXPECT_EQ(Calls(), "start tolmarad.service\nstop tolmarad.service\nstart tolmarad.service\n");
  EXPECT_TRUE(WaitUntil([] { return NamedMutex::Exists(names::kDaemonMutex); }, 4s));

  sequences.Stop();
  EXPECT_TRUE(boxes_.shown.empty());
  EXPECT_FALSE(server->IsServerRunning());
  EXPECT_EQ(Calls(), "start tolmarad.service\nstop tolmarad.service\nstart tolmarad.service\nstop tolmarad.service\n");
}

TEST_F(UnitServerControlTest, AFailingServiceManagerIsAFailedStart) {
  ScopedEnv fail("STANDIN_FAIL", "1");
  auto server = ControlWithUnitFile("tolmarad.service\n");
  BlockingWaitRunner waits(*server, boxes_);
  // With STANDIN_FAIL set, every script call exits 1, so the start wait reports failure and
  // exactly one start-failed message is shown.
  EXPECT_EQ(waits.RunWaitDialog(1), ServerWait::kResultFailed);
  EXPECT_EQ(boxes_.shown, (std::vector<ShownMessage>{{texts::kStartFailed, texts::kCaptionError, Buttons::kOk}}));
  EXPECT_FALSE(NamedMutex::Exists(names::kKeeperMutex));
}

TEST_F(UnitServerControlTest, AFileNamingNoUnitLeavesTheProgramsInCharge) {
  // Each content is something other than a bare unit name: empty, lacking the .service suffix,
  // with shell text, a path, a leading option or a space. Each one must fall back to the system
  // control.
  for (const char* content : {"", "tolmarad", "tolmarad.service; rm -rf /tmp/x", "../tolmarad.service",
                              "-Htolmarad.service", "tolmarad .service"}) {
    auto server = ControlWithUnitFile(content);
    EXPECT_EQ(dynamic_cast<UnitServerControl*>(server.get()), nullptr) << content;
    EXPECT_NE(dynamic_cast<SystemServerControl*>(server.get()), nullptr) << content;
  }
  // With no unit file at all the unit control is not chosen either, and systemctl was never
  // called.
  std::remove(install_.Path(names::kServiceUnitFile).c_str());
  EXPECT_EQ(dynamic_cast<UnitServerControl*>(ServerControlFor(install_.dir()).get()), nullptr);
  EXPECT_EQ(Calls(), "");
}

}  // namespace
}  // namespace tolmara::console
