// The staged tolmarad run as a process in a private copy of the installation.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include "common/tolmara_names.h"
#include "platform/named_event.h"
#include "platform/named_mutex.h"
#include "platform/port_probe.h"
#include "testsupport/test_support.h"

namespace tolmara::daemon {
namespace {

using platform::NamedEvent;
using platform::NamedMutex;
using tolmara::testing::Installation;
using tolmara::testing::Process;
using tolmara::testing::ReadFile;
using tolmara::testing::WaitUntil;
using namespace std::chrono_literals;

class DaemonProcessTest : public ::testing::Test {
 protected:
  DaemonProcessTest() : install_({"tolmarad", "libvantrel.so", "libdrusket.so", "tolmara.ini", "users.db"}), port_(tolmara::testing::FreeUdpPort()) {
    install_.UsePort(port_);
  }

  std::unique_ptr<Process> StartDaemon() { return std::make_unique<Process>(install_.Path("tolmarad")); }

  // Both conditions must hold, so a wait on this ends only once the daemon holds its named mutex
  // and also has the port bound, not after just the first of the two.
  bool Serving() { return NamedMutex::Exists(names::kDaemonMutex) && !platform::IsPortFree(port_); }

  std::string TodaysLog() { return ReadFile(install_.TodaysLogPath()); }

  Installation install_;
  int port_;
};

TEST_F(DaemonProcessTest, HoldsMutexAndPortUntilItsStopEventIsSet) {
  auto daemon = StartDaemon();
  // On timeout the daemon's stderr is printed to show why it never came up.
  ASSERT_TRUE(WaitUntil([&] { return Serving(); }, 5s)) << daemon->Stderr();
  // The log directory is not among the copied files, so the daemon must have made it.
  EXPECT_TRUE(std::filesystem::is_directory(install_.Path("log"))) << "created when missing";

  // Setting the named event is the stop request; kSet shows the running daemon had created it.
  ASSERT_EQ(NamedEvent::Set(names::kDaemonEvent), platform::EventOpenResult::kSet);
  EXPECT_TRUE(WaitUntil([&] { return !NamedMutex::Exists(names::kDaemonMutex) && platform::IsPortFree(port_); }, 4s));
  EXPECT_EQ(daemon->Wait(4s), 0);
  // kMissing after the exit shows the event goes away with the daemon instead of lingering for the
  // next start.
  EXPECT_EQ(NamedEvent::Set(names::kDaemonEvent), platform::EventOpenResult::kMissing);
  const std::string log = TodaysLog();
  // The start line carries the fixture's port, which proves the daemon took its settings from this
  // copy.
  EXPECT_NE(log.find("[INFO] [tolmarad] [daemon] started, RADIUS on UDP port " + std::to_string(port_)),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("[daemon] stopped"), std::string::npos) << log;
}

TEST_F(DaemonProcessTest, HostsTheModuleWhichLogsItsSettingsIntoTheDaysFile) {
  std::string settings = ReadFile(install_.Path("tolmara.ini"));
  // 9 is the length of "[Radius]\n", so the new line becomes the section's first key.
  settings.insert(settings.find("[Radius]\n") + 9, "LogLevel = 7\n");  // the module's lines are at DEBUG
  tolmara::testing::WriteFile(install_.Path("tolmara.ini"), settings);
  auto daemon = StartDaemon();
  ASSERT_TRUE(WaitUntil([&] { return Serving(); }, 5s)) << daemon->Stderr();
  ASSERT_EQ(NamedEvent::Set(names::kDaemonEvent), platform::EventOpenResult::kSet);
  EXPECT_EQ(daemon->Wait(4s), 0);
  const std::string log = TodaysLog();
  // Each line is matched with the DEBUG level and tolmarad tag before it and a newline after it,
  // so an entry such as "QueryPassSQL.CustomQuery=" passes only when its value is empty.
  for (const char* line : {"[config] AdoCfg.Provider=SQLite3", "[config] AdoCfg.ConnectionString=Database=users.db;NoCreat=1",
                           "[config] AdoCfg.ConnectionTimeout=15", "[config] QuerySQL.UserField=username",
                           "[config] QuerySQL.PassField=password", "[config] QuerySQL.ClassField=class",
                           "[config] QuerySQL.ReplyField=reply", "[config] QuerySQL.ChallengeField=challenge",
                           "[config] QuerySQL.MobileField=mobile", "[config] QuerySQL.IPAddrField=ipaddr",
                           "[config] QuerySQL.IPMaskField=ipmask", "[config] QuerySQL.TableName=users",
                           "[config] QueryPassSQL.CustomQuery=", "[config] QueryPassSQL.DefaultQuery=",
                           "[AuthAdo] init ok"})
    EXPECT_NE(log.find(std::string("[DEBUG] [tolmarad] ") + line + "\n"), std::string::npos) << line << "\n" << log;
}

TEST_F(DaemonProcessTest, MissingModuleEndsItWithAMessage) {
  ::unlink(install_.Path("libdrusket.so").c_str());
  auto daemon = StartDaemon();
  EXPECT_EQ(daemon->Wait(5s), 1);
  EXPECT_NE(daemon->Stderr().find("cannot load the module"), std::string::npos) << daemon->Stderr();
  EXPECT_NE(TodaysLog().find("[ERR] [tolmarad] [daemon] cannot load the module"), std::string::npos);
  EXPECT_FALSE(NamedMutex::Exists(names::kDaemonMutex));
}

TEST_F(DaemonProcessTest, TerminationSignalStopsItCleanly) {
  auto daemon = StartDaemon();
  ASSERT_TRUE(WaitUntil([&] { return Serving(); }, 5s)) << daemon->Stderr();
  // SIGTERM must end it like the stop event does: exit status 0 and the mutex released.
  daemon->Kill(SIGTERM);
  EXPECT_EQ(daemon->Wait(4s), 0);
  EXPECT_FALSE(NamedMutex::Exists(names::kDaemonMutex));
}

TEST_F(DaemonProcessTest, SecondCopyEndsWithAMessageAndTheFirstGoesOn) {
  auto first = StartDaemon();
  ASSERT_TRUE(WaitUntil([&] { return Serving(); }, 5s)) << first->Stderr();
  auto second = StartDaemon();
  // The second copy finds the first's mutex and exits with 1; its exit must leave the first
  // serving, with its stop event still there to be set.
  EXPECT_EQ(second->Wait(5s), 1);
  EXPECT_NE(second->Stderr().find("another tolmarad is already running"), std::string::npos) << second->Stderr();
  EXPECT_TRUE(first->Running());
  EXPECT_TRUE(Serving());
  EXPECT_EQ(NamedEvent::Set(names::kDaemonEvent), platform::EventOpenResult::kSet) << "the first keeps its event";
  EXPECT_EQ(first->Wait(4s), 0);
}

TEST_F(DaemonProcessTest, TakenPortEndsItWithAMessageAndReleasesTheMutex) {
  // The test binds the daemon's port on every IPv4 address (the zeroed address) before the start
  // and closes it only after the daemon exits, so the port stays taken for the whole start.
  int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port_));
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  auto daemon = StartDaemon();
  EXPECT_EQ(daemon->Wait(5s), 1);
  ::close(holder);
  EXPECT_NE(daemon->Stderr().find("cannot bind UDP port " + std::to_string(port_)), std::string::npos)
      << daemon->Stderr();
  EXPECT_NE(TodaysLog().find("[ERR] [tolmarad] [daemon] cannot bind UDP port"), std::string::npos);
  EXPECT_FALSE(NamedMutex::Exists(names::kDaemonMutex));
}

// Each case rewrites or removes tolmara.ini in the same copy before a fresh start; the expected
// messages quote the raw Port text, with an absent key shown as "".
TEST_F(DaemonProcessTest, BadSettingsEndItWithAMessage) {
  const struct {
    const char* what;
    const char* settings;  // null: no settings file at all
    const char* message;
  } cases[] = {
      {"missing file", nullptr, "cannot read settings file"},
      {"no port", "[Radius]\nShareSecret = A2B5B400916FAE2B7970\n", "Radius/Port is \"\""},
      {"port out of range", "[Radius]\nPort = 65536\n", "Radius/Port is \"65536\""},
      {"port not a number", "[Radius]\nPort = 18x\n", "Radius/Port is \"18x\""},
  };
  for (const auto& c : cases) {
    if (c.settings) tolmara::testing::WriteFile(install_.Path("tolmara.ini"), c.settings);
    else ::unlink(install_.Path("tolmara.ini").c_str());
    auto daemon = StartDaemon();
    EXPECT_EQ(daemon->Wait(5s), 1) << c.what;
    EXPECT_NE(daemon->Stderr().find(c.message), std::string::npos) << c.what << ": " << daemon->Stderr();
    // The message must reach the day's log even when no settings file could be read.
    EXPECT_NE(TodaysLog().find(c.message), std::string::npos) << c.what;
    EXPECT_FALSE(NamedMutex::Exists(names::kDaemonMutex)) << c.what;
  }
}

}  // namespace
}  // namespace tolmara::daemon
