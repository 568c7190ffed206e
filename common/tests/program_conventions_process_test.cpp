// Every staged program keeps the command-line conventions, and none of these
// command lines starts anything: no named object, no event, no log.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/tolmara_names.h"
#include "common/version.h"
#include "testsupport/test_support.h"

namespace tolmara {
namespace {

using tolmara::testing::FileExists;
using tolmara::testing::Installation;
using tolmara::testing::Process;
using tolmara::testing::ScopedEnv;
using tolmara::testing::TempDir;
using namespace std::chrono_literals;

// The four programs each parameterised case runs; SetUp skips any program this build did not
// stage.
const char* const kPrograms[] = {names::kDaemonProgram, names::kKeeperProgram, names::kConsoleProgram,
                                 names::kAutoRunProgram};

struct Case {
  std::vector<std::string> args;
  // The expected exit status: 0 for help and version, 2 for a usage error.
  int code;
  std::string out_starts;  // {} stands for the program's name
  std::string err_starts;
};

// Replaces every {} in TEXT with PROGRAM; for example, "{}: x" with tolmarad gives "tolmarad: x".
std::string Named(std::string text, const std::string& program) {
  for (size_t at; (at = text.find("{}")) != std::string::npos;) text.replace(at, 2, program);
  return text;
}

// A directory that was never created counts as empty, so a program that made no object directory
// passes.
bool IsEmptyDirectory(const std::string& path) {
  return !std::filesystem::exists(path) || std::filesystem::is_empty(path);
}

// PROGRAM and what it needs; without PROGRAM where this build has none (the
// thread-sanitized build makes no console and no service).
std::vector<std::string> InstallationOf(const char* program) {
  // The libraries, the settings file and the user store are listed for every installation; the
  // program itself is added only when it was staged.
  std::vector<std::string> files = {"libvantrel.so", "libdrusket.so", "tolmara.ini", "users.db"};
  if (FileExists(tolmara::testing::StagePath(program))) files.push_back(program);
  return files;
}

class ProgramConventionsTest : public ::testing::TestWithParam<const char*> {
 protected:
  // Members are built in declaration order, so registry_ and events_ already exist when the
  // ScopedEnv members take their paths. Each variable sends a side effect somewhere the test can
  // inspect afterwards.
  ProgramConventionsTest()
      : install_(InstallationOf(GetParam())),
        registry_env_("TOLMARA_REGISTRY_DIR", registry_.path()),
        event_log_env_("TOLMARA_EVENTLOG_FILE", events_.File("events.log")),
        // A console that wrongly started would run on this platform, and the test sees it still running.
        qt_platform_env_("QT_QPA_PLATFORM", "offscreen") {}

  void Expect(const Case& c) {
    Process process(install_.Path(GetParam()), c.args);
    std::string line = GetParam();
    for (const std::string& arg : c.args) line += " " + arg;
    EXPECT_EQ(process.Wait(5s), c.code) << line << "\n" << process.Stderr();
    // rfind(prefix, 0) returns 0 only when the output begins with the prefix, and npos otherwise.
    EXPECT_EQ(process.Stdout().rfind(Named(c.out_starts, GetParam()), 0), 0u) << line << "\n" << process.Stdout();
    // Every string starts with the empty prefix, so an empty expectation is checked separately as
    // an empty stream.
    if (c.out_starts.empty()) {
      EXPECT_EQ(process.Stdout(), "") << line;
    }
    EXPECT_EQ(process.Stderr().rfind(Named(c.err_starts, GetParam()), 0), 0u) << line << "\n" << process.Stderr();
    if (c.err_starts.empty()) {
      EXPECT_EQ(process.Stderr(), "") << line;
    }
    // Whatever the command line, the run must leave no trace: no named object, no registry write,
    // no event and no log directory.
    EXPECT_TRUE(IsEmptyDirectory(install_.object_dir())) << line << ": a named object was made";
    EXPECT_TRUE(IsEmptyDirectory(registry_.path())) << line << ": the registry was written";
    EXPECT_FALSE(FileExists(events_.File("events.log"))) << line << ": an event was reported";
    EXPECT_FALSE(FileExists(install_.Path(names::kLogDirectory))) << line << ": the log was started";
  }

  void SetUp() override {
    // SetUp runs after the constructor, so the installation is already built when a program
    // missing from this build skips the test.
    if (!FileExists(tolmara::testing::StagePath(GetParam()))) GTEST_SKIP() << GetParam() << " is not built here";
  }

  Installation install_;
  TempDir registry_;
  TempDir events_;
  ScopedEnv registry_env_;
  ScopedEnv event_log_env_;
  ScopedEnv qt_platform_env_;
};

TEST_P(ProgramConventionsTest, HelpVersionAndUnknownArgumentsStartNothing) {
  const std::string version = std::string("{} ") + kVersion + "\n";
  // Help and version take precedence over an unknown argument, so "--bogus --version" still exits
  // 0. Option names match exactly, so "-h" and "--HELP" are unknown.
  const Case cases[] = {
      {{"--help"}, 0, "Usage: {} [OPTION]...\n", ""},
      {{"--version"}, 0, version, ""},
      {{"--bogus", "--version"}, 0, version, ""},
      {{"--bogus"}, 2, "", "{}: unknown argument \"--bogus\"\nUsage: {} [OPTION]...\n"},
      {{"-h"}, 2, "", "{}: unknown argument \"-h\"\nUsage: {}"},
      {{"--HELP"}, 2, "", "{}: unknown argument \"--HELP\"\nUsage: {}"},
  };
  for (const Case& c : cases) Expect(c);
}

// Each help line indents an option by two blanks and follows it with a blank. Searching for "
// NAME " therefore tells a whole option from a prefix of a longer one.
TEST_P(ProgramConventionsTest, HelpNamesEveryOptionOfTheProgram) {
  Process process(install_.Path(GetParam()), {"--help"});
  ASSERT_EQ(process.Wait(5s), 0);
  const std::string program = GetParam();
  std::vector<std::string> options = {"--help", "--version"};
  if (program == names::kDaemonProgram) options.insert(options.end(), {"--check", "--user NAME", "--protect-secret",
                                                                       "-X, --foreground"});
  if (program == names::kKeeperProgram) options.push_back("-stop");
  if (program == names::kConsoleProgram) options.push_back("-Hide");
  for (const std::string& option : options)
    EXPECT_NE(process.Stdout().find("  " + option + " "), std::string::npos) << option << "\n" << process.Stdout();
}

// The program's name becomes the suffix of each instantiated test's name.
INSTANTIATE_TEST_SUITE_P(EveryProgram, ProgramConventionsTest, ::testing::ValuesIn(kPrograms),
                         [](const auto& info) { return std::string(info.param); });

// Words that are no option: the daemon and the service take none; the keeper
// and the console leave them alone as they always have (tested with them).
TEST(ProgramWordsTest, DaemonAndServiceRefuseWordsAndMisusedSwitches) {
  // Each case runs with its own empty object directory. The refusal must exit with 2, start with
  // its error, and leave that directory empty.
  const struct {
    const char* program;
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {names::kDaemonProgram, {"start"}, "tolmarad: unknown argument \"start\"\n"},
      {names::kDaemonProgram, {"--user", "alice"}, "tolmarad: --user goes with --check\n"},
      {names::kDaemonProgram, {"--check", "--user"}, "tolmarad: --user needs NAME\n"},
      {names::kDaemonProgram, {"--check", "-X"}, "tolmarad: --check, --protect-secret and --foreground exclude"},
      {names::kDaemonProgram, {"--protect-secret", "--check"}, "tolmarad: --check, --protect-secret and"},
      {names::kAutoRunProgram, {"-Hide"}, "TolmaraAutoRun: unknown argument \"-Hide\"\n"},
      {names::kKeeperProgram, {"-stop", "--stop"}, "Tolmara_Keeper: unknown argument \"--stop\"\n"},
      {names::kConsoleProgram, {"-Hide", "-hide"}, "TolmaraConf: unknown argument \"-hide\"\n"},
  };
  for (const auto& c : cases) {
    // A program absent from this build is passed over, not failed.
    if (!FileExists(tolmara::testing::StagePath(c.program))) continue;
    TempDir objects;
    ScopedEnv object_env("TOLMARA_OBJECT_DIR", objects.path());
    ScopedEnv qt_platform_env("QT_QPA_PLATFORM", "offscreen");
    Process process(tolmara::testing::StagePath(c.program), c.args);
    EXPECT_EQ(process.Wait(5s), 2) << c.program << " " << c.args[0];
    EXPECT_EQ(process.Stderr().rfind(c.error, 0), 0u) << process.Stderr();
    EXPECT_TRUE(std::filesystem::is_empty(objects.path())) << c.program;
  }
}

}  // namespace
}  // namespace tolmara
