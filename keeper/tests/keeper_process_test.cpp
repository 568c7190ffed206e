// The staged keeper and daemon run as processes in a private installation.
#include <signal.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "common/tolmara_names.h"
#include "keeper/check_interval.h"
#include "platform/named_event.h"
#include "platform/named_mutex.h"
#include "testsupport/test_support.h"

namespace tolmara::keeper {
namespace {

using platform::EventOpenResult;
using platform::NamedEvent;
using platform::NamedMutex;
using tolmara::testing::Installation;
using tolmara::testing::Process;
using tolmara::testing::ScopedEnv;
using tolmara::testing::WaitUntil;
using namespace std::chrono_literals;

// Each search restarts one past the last match, so overlapping occurrences are counted too.
size_t Count(const std::string& text, const std::string& line) {
  size_t count = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
  return count;
}

class KeeperTest : public ::testing::Test {
 protected:
  // The default set is a full installation; a derived fixture passes fewer files to leave out the
  // daemon.
  explicit KeeperTest(std::vector<std::string> files = {"Tolmara_Keeper", "tolmarad", "libvantrel.so",
                                                         "libdrusket.so", "tolmara.ini", "users.db"})
      : install_(files), fast_checks_(kCheckIntervalVariable, "300") {
    // A fresh free UDP port for the daemon, set only when the installation has a settings file, so
    // parallel runs do not collide on one port.
    if (tolmara::testing::FileExists(install_.Path("tolmara.ini"))) install_.UsePort(tolmara::testing::FreeUdpPort());
  }

  // Stops the server processes after every test, even one that failed half-way, so the next test
  // starts with no keeper or daemon mutex held.
  ~KeeperTest() override { tolmara::testing::StopServerProcesses(); }

  std::unique_ptr<Process> Start(const std::string& program, std::vector<std::string> args = {}) {
    return std::make_unique<Process>(install_.Path(program), args);
  }

  // Liveness is judged by the named mutexes, as the keeper itself judges it, not by process ids.
  static bool DaemonAlive() { return NamedMutex::Exists(names::kDaemonMutex); }
  static bool KeeperAlive() { return NamedMutex::Exists(names::kKeeperMutex); }

  Installation install_;
  ScopedEnv fast_checks_;  // the keepers started here look every 300 ms instead of every 10 s
};

TEST_F(KeeperTest, StopWithNoKeeperRunningSaysSoAndFails) {
  auto stop = Start("Tolmara_Keeper", {"-stop"});
  // Run returns -1, which the exit status shows as 255.
  EXPECT_EQ(stop->Wait(5s), 255);
  EXPECT_EQ(stop->Stdout(), "Open Event failed. Tolmara_Keeper is not running!\n");
}

TEST_F(KeeperTest, OnlyOneKeeperRunsAndStopEndsIt) {
  auto keeper = Start("Tolmara_Keeper");
  ASSERT_TRUE(WaitUntil([] { return KeeperAlive(); }, 5s));
  // Waiting for the wait line means the stop event exists, so the later "-stop" finds it.
  ASSERT_TRUE(WaitUntil([&] { return Count(keeper->Stdout(), "mainloop wait") == 1; }, 5s));
  // Any first argument other than "-stop" takes the keeping path, so this second keeper must
  // refuse.
  auto second = Start("Tolmara_Keeper", {"anything"});
  EXPECT_EQ(second->Wait(5s), 255);
  EXPECT_EQ(second->Stdout(), "Another Tolmara_Keeper is running!\n");
  EXPECT_TRUE(keeper->Running());

  auto stop = Start("Tolmara_Keeper", {"-stop"});
  EXPECT_EQ(stop->Wait(5s), 0);
  EXPECT_EQ(stop->Stdout(), "Stop Tolmara_Keeper!\n");
  EXPECT_EQ(keeper->Wait(5s), 0);
  const std::string out = keeper->Stdout();
  for (const char* line : {"Enter ThreadFunc\n", "mainloop wait Tolmara_Keeper Stop Event\n",
                           "mainloop got a stop message\n"})
    EXPECT_EQ(Count(out, line), 1u) << line << out;
  // The last 14 characters are exactly "Tolmara Exit!\n", so nothing is printed after the exit
  // line.
  EXPECT_EQ(out.substr(out.size() - 14), "Tolmara Exit!\n");
  EXPECT_FALSE(KeeperAlive());
}

TEST_F(KeeperTest, KilledDaemonRunsAgainAtTheNextCheck) {
  auto daemon = Start("tolmarad");
  ASSERT_TRUE(WaitUntil([] { return DaemonAlive(); }, 5s)) << daemon->Stderr();
  auto keeper = Start("Tolmara_Keeper");
  ASSERT_TRUE(WaitUntil([] { return KeeperAlive(); }, 5s));
  daemon->Kill(SIGKILL);
  daemon->Wait(2s);
  EXPECT_FALSE(DaemonAlive());
  // With 300 ms checks, ten seconds leave room for many checks, yet only one restart may be
  // reported.
  EXPECT_TRUE(WaitUntil([] { return DaemonAlive(); }, 10s));
  EXPECT_TRUE(WaitUntil([&] { return Count(keeper->Stdout(), "Restart TolmaraD success!\n") == 1; }, 5s))
      << keeper->Stdout();
  EXPECT_EQ(Count(keeper->Stdout(), "TolmaraD is dead, need restart!\n"), 1u);
}

TEST_F(KeeperTest, StoppingDaemonThenKeeperNeverRestartsTheDaemon) {
  auto daemon = Start("tolmarad");
  auto keeper = Start("Tolmara_Keeper");
  ASSERT_TRUE(WaitUntil([] { return DaemonAlive() && KeeperAlive(); }, 5s));
  // The keeper holds its mutex a moment before its stop event exists.
  ASSERT_TRUE(WaitUntil([&] { return Count(keeper->Stdout(), "mainloop wait") == 1; }, 5s));
  // The daemon, too, holds its mutex a moment before its stop event exists.
  ASSERT_TRUE(WaitUntil([] { return NamedEvent::Set(names::kDaemonEvent) == EventOpenResult::kSet; }, 5s));
  // Daemon first, then keeper, as the console stops them: the keeper's second look at keeping_
  // must keep the stopped daemon down.
  ASSERT_EQ(NamedEvent::Set(names::kKeeperEvent), EventOpenResult::kSet);
  EXPECT_EQ(daemon->Wait(8s), 0);
  EXPECT_EQ(keeper->Wait(8s), 0);
  EXPECT_FALSE(DaemonAlive());
  // Any "dead" line would mean the keeper saw the missing daemon mutex before it saw its stop.
  EXPECT_EQ(Count(keeper->Stdout(), "TolmaraD is dead"), 0u) << keeper->Stdout();
}

// The daemon that runs from this installation, found by its program file.
pid_t DaemonPid(const std::string& program) {
  // Entries without a readable exe link only set error and give an empty path, so the scan goes
  // on; the name is parsed only on a match, which is a process number.
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::error_code error;
    if (std::filesystem::read_symlink(entry.path() / "exe", error) == program) return std::stoi(entry.path().filename());
  }
  return -1;
}

// Three ends in turn: one of a daemon the keeper did not start, one by signal and one by a clean
// exit of daemons it did start.
TEST_F(KeeperTest, EachRestartIsAWarningInItsOwnLogSayingWhatItFound) {
  auto daemon = Start("tolmarad");
  ASSERT_TRUE(WaitUntil([] { return DaemonAlive(); }, 5s)) << daemon->Stderr();
  auto keeper = Start("Tolmara_Keeper");
  ASSERT_TRUE(WaitUntil([] { return KeeperAlive(); }, 5s));
  const std::string log_path = install_.Path("log/Tolmara_Keeper.log");
  auto log = [&] { return tolmara::testing::ReadFile(log_path); };
  auto warnings = [&] { return Count(log(), "] [WARNING] [Tolmara_Keeper] [keeper] tolmarad is not running: "); };

  daemon->Kill(SIGKILL);  // the test's child: the keeper cannot know how it ended
  ASSERT_TRUE(WaitUntil([&] { return warnings() == 1 && DaemonAlive(); }, 10s)) << log();
  EXPECT_EQ(Count(log(), "its process is gone (how it ended is unknown: not started by this keeper)"), 1u) << log();

  // The keeper's own restart is its child: a signal and an exit status are known.
  const pid_t restarted = DaemonPid(install_.Path("tolmarad"));
  ASSERT_GT(restarted, 0);
  ::kill(restarted, SIGKILL);
  ASSERT_TRUE(WaitUntil([&] { return warnings() == 2 && DaemonAlive(); }, 10s)) << log();
  EXPECT_EQ(Count(log(), "process " + std::to_string(restarted) + " was killed by signal 9 (SIGKILL); starting"), 1u)
      << log();

  const pid_t second = DaemonPid(install_.Path("tolmarad"));
  // Setting the daemon's stop event makes it exit with status 0, which the keeper reports before
  // its third restart.
  ASSERT_TRUE(WaitUntil([] { return NamedEvent::Set(names::kDaemonEvent) == EventOpenResult::kSet; }, 5s));
  ASSERT_TRUE(WaitUntil([&] { return warnings() == 3 && DaemonAlive(); }, 10s)) << log();
  EXPECT_EQ(Count(log(), "process " + std::to_string(second) + " exited with status 0; starting"), 1u) << log();
  // One "started" line follows each of the three restarts.
  EXPECT_EQ(Count(log(), "[INFO] [Tolmara_Keeper] [keeper] started \"" + install_.Path("tolmarad") + "\" again"), 3u)
      << log();
}

class KeeperWithoutDaemonTest : public KeeperTest {
 protected:
  // Only the keeper and its runtime library are installed, so every restart attempt fails.
  KeeperWithoutDaemonTest() : KeeperTest({"Tolmara_Keeper", "libvantrel.so"}) {}
};

TEST_F(KeeperWithoutDaemonTest, MissingDaemonFailsAtEveryCheck) {
  auto keeper = Start("Tolmara_Keeper");
  // Exactly two failures within the wait shows that the keeper tries again at each check rather
  // than giving up.
  EXPECT_TRUE(WaitUntil([&] { return Count(keeper->Stdout(), "Restart TolmaraD failed!\n") == 2; }, 10s))
      << keeper->Stdout();
  EXPECT_EQ(Count(keeper->Stdout(), "TolmaraD is dead, need restart!\n"), 2u);
  EXPECT_EQ(Count(keeper->Stdout(), "Restart TolmaraD success!\n"), 0u);
  // A failed restart does not end the keeper.
  EXPECT_TRUE(keeper->Running());
  const std::string log = tolmara::testing::ReadFile(install_.Path("log/Tolmara_Keeper.log"));
  // At least two, since more checks may have failed by the time the log is read.
  EXPECT_GE(Count(log, "[ERR] [Tolmara_Keeper] [keeper] cannot start"), 2u) << log;
}

}  // namespace
}  // namespace tolmara::keeper
