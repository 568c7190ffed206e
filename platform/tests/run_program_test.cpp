/*
 * Tests RunProgram, which takes a program path that may be quoted and a shell-style argument
 * string, and also tests SplitShellWords. The scripts write their results to a temporary file and
 * then mv it into place. That way the test, which polls with WaitUntil, never reads a file that is
 * only half written.
 */
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <gtest/gtest.h>

#include "platform/run_program.h"
#include "testsupport/test_support.h"

namespace tolmara::platform {
namespace {

using tolmara::testing::ReadFile;
using tolmara::testing::TempDir;
using tolmara::testing::WaitUntil;
using tolmara::testing::WriteFile;
using namespace std::chrono_literals;

void WriteScript(const std::string& path, const std::string& body) {
  WriteFile(path, "#!/bin/sh\n" + body);
  ::chmod(path.c_str(), 0755);
}

// In /proc/<pid>/stat the fields run pid, command in parentheses, state and then the parent pid.
pid_t ParentOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string skip;
  char state;
  pid_t parent = -1;
  stat >> skip >> skip >> state >> parent;  // a test command name holds no blanks
  return parent;
}

TEST(RunProgramTest, MissingOrEmptyProgramFailsAtOnce) {
  TempDir dir;
  EXPECT_FALSE(RunProgram("\"" + dir.File("absent") + "\"", "", 1));
  EXPECT_FALSE(RunProgram("", "", 1));
  WriteFile(dir.File("not-executable"), "#!/bin/sh\n");
  EXPECT_FALSE(RunProgram(dir.File("not-executable"), "", 0));
}

TEST(RunProgramTest, QuotedPathAndShellWordsReachTheProgram) {
  TempDir dir;
  ::mkdir(dir.File("with space").c_str(), 0755);
  const std::string script = dir.File("with space/prog");
  WriteScript(script, "for a in \"$@\"; do echo \"[$a]\"; done > \"" + dir.File("args") + ".tmp\"\nmv \"" +
                          dir.File("args") + ".tmp\" \"" + dir.File("args") + "\"\n");
  ASSERT_TRUE(RunProgram("\"" + script + "\"", "-Hide 'two words' \"x\\\"y\"", 0));
  ASSERT_TRUE(WaitUntil([&] { return tolmara::testing::FileExists(dir.File("args")); }, 5s));
  EXPECT_EQ(ReadFile(dir.File("args")), "[-Hide]\n[two words]\n[x\"y]\n");
}

TEST(RunProgramTest, ChildOutlivesItsStarterInItsOwnSessionAndLeavesNoZombie) {
  TempDir dir;
  const std::string pid_file = dir.File("pid");
  pid_t starter = ::fork();
  if (starter == 0) {
    // The starter calls RunProgram and exits at once, so the launched shell has to keep running on
    // its own.
    _exit(RunProgram("/bin/sh", "-c 'echo $$ > " + pid_file + ".tmp; mv " + pid_file + ".tmp " + pid_file +
                                     "; exec sleep 30'",
                     0)
              ? 0
              : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(starter, &status, 0), starter);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  ASSERT_TRUE(WaitUntil([&] { return tolmara::testing::FileExists(pid_file); }, 5s));
  const pid_t child = std::stoi(ReadFile(pid_file));
  EXPECT_EQ(::kill(child, 0), 0) << "the child must outlive its starter";
  // After the starter exits, the child is no longer the starter's child, and it must not be a
  // child of this test process either.
  EXPECT_NE(ParentOf(child), starter);
  EXPECT_NE(ParentOf(child), ::getpid());
  EXPECT_NE(::getsid(child), ::getsid(0));
  ::kill(child, SIGKILL);

  // Nothing is left for this process to reap.
  ASSERT_TRUE(RunProgram("/bin/true", "", 0));
  // WNOHANG makes waitpid return at once; -1 with ECHILD means the caller has no children at all,
  // not merely none that have exited.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(ShellWordsTest, SplitsAsAShellDoes) {
  const struct {
    const char* text;
    std::vector<std::string> words;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {"-Hide", {"-Hide"}},
      {"  a\tb  c ", {"a", "b", "c"}},
      {"'a b' \"c d\"", {"a b", "c d"}},
      {"x'y z'w", {"xy zw"}},
      {"a\\ b", {"a b"}},
      {"\"a\\\"b\\\\c\\d\"", {"a\"b\\c\\d"}},
      {"''", {""}},
  };
  // The cases include an empty word made from '', and a backslash before d that stays inside
  // double quotes.
  for (const auto& c : cases) EXPECT_EQ(SplitShellWords(c.text), c.words) << c.text;
}

}  // namespace
}  // namespace tolmara::platform
