// The staged service program run as a process, with the test playing the
// service manager: its own notify socket, its own registry, signals as controls.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "autorun/autorun_service.h"
#include "common/tolmara_names.h"
#include "platform/registry.h"
#include "testsupport/test_support.h"

namespace tolmara::autorun {
namespace {

using tolmara::testing::FileExists;
using tolmara::testing::Installation;
using tolmara::testing::Process;
using tolmara::testing::ReadFile;
using tolmara::testing::ScopedEnv;
using tolmara::testing::TempDir;
using tolmara::testing::WaitUntil;
using namespace std::chrono_literals;

// Records its arguments and its pid, then stays up like a console would.
constexpr char kStandInConsole[] =
    "#!/bin/sh\n"
    "here=$(dirname \"$0\")\n"
    "echo $$ > \"$here/console.pid.tmp\" && mv \"$here/console.pid.tmp\" \"$here/console.pid\"\n"
    "printf '%s\\n' \"$@\" > \"$here/console.args.tmp\" && mv \"$here/console.args.tmp\" \"$here/console.args\"\n"
    "exec sleep 30\n";

// Fixture order matters. manager_, registry_ and events_ must exist before the ScopedEnv members
// read their paths, and install_ comes last. The environment variables are set before any service
// process is started.
class AutorunServiceTest : public ::testing::Test {
 protected:
  AutorunServiceTest() : install_({"TolmaraAutoRun"}) {
    tolmara::testing::WriteFile(install_.Path("TolmaraConf"), kStandInConsole);
    ::chmod(install_.Path("TolmaraConf").c_str(), 0755);
  }

  ~AutorunServiceTest() override {
    if (FileExists(install_.Path("console.pid"))) ::kill(std::stoi(ReadFile(install_.Path("console.pid"))), SIGKILL);
  }

  void SetConsoleDirectory(const std::string& directory) {
    ASSERT_TRUE(platform::RegistryKey::Create(names::kProductKey)->WriteString(names::kConsoleDirectoryValue, directory));
  }

  std::unique_ptr<Process> StartService() { return std::make_unique<Process>(install_.Path("TolmaraAutoRun")); }

  std::string NextNotification() { return manager_.Next(); }

  std::string Events() const { return ReadFile(events_.File("events")); }
  bool EventsAre(const std::string& expected) const { return Events() == expected; }

  // Plays the service manager. NextNotification returns its next message, one for each status
  // report.
  tolmara::testing::NotifySocket manager_;
  TempDir registry_, events_;
  ScopedEnv notify_env_{"NOTIFY_SOCKET", manager_.path()};
  ScopedEnv registry_env_{"TOLMARA_REGISTRY_DIR", registry_.path()};
  ScopedEnv events_env_{"TOLMARA_EVENTLOG_FILE", events_.File("events")};
  Installation install_;
};

TEST_F(AutorunServiceTest, WithoutTheManagerTheDispatcherFailsWith1063AndExitsZero) {
  // An empty NOTIFY_SOCKET replaces the fixture's, so there is no manager to reach. The test
  // expects error code 1063 in the event and exit code 0 regardless.
  ScopedEnv no_manager("NOTIFY_SOCKET", "");
  auto service = StartService();
  EXPECT_EQ(service->Wait(5s), 0);
  EXPECT_EQ(Events(), "TolmaraAutoRun: StartServiceCtrlDispatcher fail, Error code = 1063\n");
}

TEST_F(AutorunServiceTest, WithoutTheDirectoryValueItRunsAndStartsNothing) {
  auto service = StartService();
  EXPECT_EQ(NextNotification(), "READY=1\nSTATUS=running");
  // Events go to the file named by TOLMARA_EVENTLOG_FILE, prefixed with the service name, in the
  // order they were reported.
  EXPECT_TRUE(WaitUntil([&] { return EventsAre("TolmaraAutoRun: ServiceMain\nTolmaraAutoRun: mainfun\n"); }, 5s))
      << Events();
  EXPECT_TRUE(service->Running()) << "stays up until it is stopped";
  service->Kill(SIGTERM);
  EXPECT_EQ(NextNotification(), "STOPPING=1\nSTATUS=stopped");
  EXPECT_EQ(service->Wait(5s), 0);
  EXPECT_EQ(Events(), "TolmaraAutoRun: ServiceMain\nTolmaraAutoRun: mainfun\nTolmaraAutoRun: ServiceHandler\n");
  EXPECT_FALSE(FileExists(install_.Path("console.args")));
}

TEST_F(AutorunServiceTest, StartsTheConsoleHiddenAndAnswersControlsWithoutTouchingIt) {
  SetConsoleDirectory(install_.dir());
  auto service = StartService();
  EXPECT_EQ(NextNotification(), "READY=1\nSTATUS=running");
  // The script renames each file into place, so once console.args exists it is complete.
  ASSERT_TRUE(WaitUntil([&] { return FileExists(install_.Path("console.args")); }, 5s)) << Events();
  // The script prints one argument per line, so this is exactly the single argument -Hide.
  EXPECT_EQ(ReadFile(install_.Path("console.args")), "-Hide\n");

  // Each signal should be answered with the listed notification. SIGHUP, coming after SIGUSR2 has
  // restored running, leaves the service running.
  const std::pair<int, const char*> controls[] = {{SIGUSR1, "STATUS=paused"},
                                                  {SIGUSR2, "READY=1\nSTATUS=running"},
                                                  {SIGHUP, "READY=1\nSTATUS=running"},
                                                  {SIGTERM, "STOPPING=1\nSTATUS=stopped"}};
  for (const auto& [signal_number, status] : controls) {
    service->Kill(signal_number);
    EXPECT_EQ(NextNotification(), status) << signal_number;
  }
  EXPECT_EQ(service->Wait(5s), 0);
  ASSERT_TRUE(WaitUntil([&] { return FileExists(install_.Path("console.pid")); }, 2s));
  // Signal 0 only probes the pid: the console outlives the stopped service.
  EXPECT_EQ(::kill(std::stoi(ReadFile(install_.Path("console.pid"))), 0), 0) << "the console keeps running";
}

TEST_F(AutorunServiceTest, LaunchFailuresAreReportedAsEvents) {
  const struct {
    const char* what;
    std::string directory;
    const char* event;
  } cases[] = {
      {"no console there", install_.Path("nowhere"), "TolmaraAutoRun: CreateProcess fail, Error code = 2\n"},
      {"directory too long for the command line", "/" + std::string(250, 'd'),
       "TolmaraAutoRun: CreateProcess fail, Error code = 36\n"},
  };
  // Before each case the events file is removed, so the search only sees this run's events.
  for (const auto& c : cases) {
    ::unlink(events_.File("events").c_str());
    SetConsoleDirectory(c.directory);
    auto service = StartService();
    // The long case is "/" plus 250 characters, which makes a 271-character command line. mainfun
    // refuses it and reports ENAMETOOLONG.
    EXPECT_TRUE(WaitUntil([&] { return Events().find(c.event) != std::string::npos; }, 5s)) << c.what << Events();
    service->Kill(SIGTERM);
    EXPECT_EQ(service->Wait(5s), 0) << c.what;
  }
  EXPECT_FALSE(FileExists(install_.Path("console.args")));
}

TEST(ConsoleCommandLineTest, FitsIn259CharactersOrIsRefused) {
  EXPECT_EQ(ConsoleCommandLine("/opt/tolmara"), "\"/opt/tolmara/TolmaraConf\" -Hide");
  // The fixed part is 20 characters, so 239 characters of directory fill exactly 259, and one more
  // is refused.
  const std::string longest(259 - std::string("\"/TolmaraConf\" -Hide").size(), 'd');
  EXPECT_EQ(ConsoleCommandLine(longest).size(), 259u);
  EXPECT_EQ(ConsoleCommandLine(longest + "d"), "");
}

}  // namespace
}  // namespace tolmara::autorun
