// The staged console as a process on the offscreen platform: it starts the
// daemon and the keeper, writes its debugger line, and a second start ends at once.
#include <signal.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "common/tolmara_names.h"
#include "platform/named_mutex.h"
#include "testsupport/test_support.h"

namespace tolmara::console {
namespace {

using platform::NamedMutex;
using tolmara::testing::Installation;
using tolmara::testing::Process;
using tolmara::testing::WaitUntil;
using namespace std::chrono_literals;

// Each test gets an installation of its own on a free UDP port, a registry directory of its own
// and the offscreen Qt platform, so the console runs without a display and without touching the
// machine's registry.
class ConsoleProcessTest : public ::testing::Test {
 protected:
  ConsoleProcessTest()
      : install_({"TolmaraConf", "Tolmara_Keeper", "tolmarad", "libvantrel.so", "libdrusket.so", "tolmara.ini",
                  "AdoCfgTemp.ini", "users.db", "log"}) {
    install_.UsePort(tolmara::testing::FreeUdpPort());
  }
  // Stops whatever daemon and keeper a test left running, even after a failed assertion.
  ~ConsoleProcessTest() override { tolmara::testing::StopServerProcesses(); }

  // The daemon and the keeper count as up once each holds its named mutex.
  static bool BothRunning() {
    return NamedMutex::Exists(names::kDaemonMutex) && NamedMutex::Exists(names::kKeeperMutex);
  }

  tolmara::testing::TempDir registry_;
  // Declared after registry_ because it reads that directory's path, and members are built in
  // declaration order.
  tolmara::testing::ScopedEnv registry_env_{"TOLMARA_REGISTRY_DIR", registry_.path()};
  tolmara::testing::ScopedEnv platform_env_{"QT_QPA_PLATFORM", "offscreen"};
  Installation install_;
};

TEST_F(ConsoleProcessTest, StartsTheServerAndASecondStartEndsAtOnce) {
  Process first(install_.Path(names::kConsoleProgram), {"-Hide"});
  ASSERT_TRUE(WaitUntil(BothRunning, 20s)) << first.Stderr();
  // The debugger line carries the first argument, so a hidden start writes "[xx] -Hide".
  EXPECT_TRUE(WaitUntil([&] { return first.Stderr().find("[xx] -Hide\n") != std::string::npos; }, 5s));

  // The second start finds the first instance, exits with 0 and never reaches its debugger line.
  Process second(install_.Path(names::kConsoleProgram));
  EXPECT_EQ(second.Wait(20s), 0);
  EXPECT_EQ(second.Stderr().find("[xx]"), std::string::npos) << second.Stderr();
  EXPECT_TRUE(first.Running());
  // SIGKILL then Wait reaps the console; the fixture's destructor stops the server it started.
  first.Kill(SIGKILL);
  first.Wait(10s);
}

TEST_F(ConsoleProcessTest, ACopyInAnotherDirectoryIsAFirstInstanceOfItsOwn) {
  Process first(install_.Path(names::kConsoleProgram), {"-Hide"});
  ASSERT_TRUE(WaitUntil(BothRunning, 20s)) << first.Stderr();
  tolmara::testing::TempDir elsewhere;
  // Only the console and the library it loads are copied, so the copy has no settings file.
  for (const char* file : {names::kConsoleProgram, "libvantrel.so"})
    std::filesystem::copy(install_.Path(file), elsewhere.File(file));
  Process copy(elsewhere.File(names::kConsoleProgram));
  // Past the instance check it writes its debugger line, then waits on its own
  // message about the settings file that its directory lacks.
  EXPECT_TRUE(WaitUntil([&] { return copy.Stderr().find("[xx] \n") != std::string::npos; }, 20s)) << copy.Stderr();
  EXPECT_TRUE(copy.Running());
  copy.Kill(SIGKILL);
  first.Kill(SIGKILL);
  copy.Wait(10s);
  first.Wait(10s);
}

TEST_F(ConsoleProcessTest, ALongFirstArgumentIsCutInTheDebuggerLine) {
  const std::string argument(300, 'z');
  Process console(install_.Path(names::kConsoleProgram), {argument, "-Hide"});
  ASSERT_TRUE(WaitUntil([&] { return console.Stderr().find("[xx] ") != std::string::npos; }, 20s));
  ASSERT_TRUE(WaitUntil(BothRunning, 20s));
  const std::string output = console.Stderr();
  const size_t begin = output.find("[xx] ");
  // The line is cut at 99 bytes: five for "[xx] " and 94 of the 300 argument bytes.
  EXPECT_EQ(output.substr(begin, output.find('\n', begin) - begin), "[xx] " + std::string(94, 'z'));
  console.Kill(SIGKILL);
  console.Wait(10s);
}

}  // namespace
}  // namespace tolmara::console
