// tolmarad's own switches, run as the staged program in a private installation:
// --protect-secret, --check and --foreground.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "common/tolmara_names.h"
#include "platform/named_mutex.h"
#include "testsupport/test_support.h"

namespace tolmara::daemon {
namespace {

using tolmara::testing::Installation;
using tolmara::testing::Process;
using tolmara::testing::WaitUntil;
using namespace std::chrono_literals;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class DaemonCommandLineTest : public ::testing::Test {
 protected:
  // Each test gets a private copy of the program, its modules, its settings and the user database,
  // set to a free UDP port.
  DaemonCommandLineTest() : install_({"tolmarad", "libvantrel.so", "libdrusket.so", "tolmara.ini", "users.db"}) {
    install_.UsePort(tolmara::testing::FreeUdpPort());
  }

  // The daemon with INPUT on its standard input.
  std::unique_ptr<Process> Fed(const std::string& input, const std::vector<std::string>& args) {
    const std::string input_file = install_.Path("input");
    tolmara::testing::WriteFile(input_file, input);
    // The shell redirects the input file and then execs tolmarad in its own place, with $0 as the
    // program path and $@ as ARGS, so the process waited on is tolmarad itself.
    std::vector<std::string> shell_args = {"-c", "exec \"$0\" \"$@\" < \"" + input_file + "\"", install_.Path("tolmarad")};
    shell_args.insert(shell_args.end(), args.begin(), args.end());
    return std::make_unique<Process>("/bin/sh", shell_args);
  }

  std::unique_ptr<Process> Check(const std::vector<std::string>& args = {}) {
    // --check comes first and ARGS follow it, as with --user alice.
    std::vector<std::string> all = {"--check"};
    all.insert(all.end(), args.begin(), args.end());
    return std::make_unique<Process>(install_.Path("tolmarad"), all);
  }

  bool StartedNothing() {
    // No log directory and nothing under object_dir means the run left no log and no named object
    // behind.
    return !std::filesystem::exists(install_.Path(names::kLogDirectory)) &&
           std::filesystem::is_empty(install_.object_dir());
  }

  Installation install_;
};

TEST_F(DaemonCommandLineTest, ProtectSecretPrintsTheStoredFormOfOneLine) {
  const struct {
    std::string input;
    int code;
    std::string out;
    std::string err;
  } cases[] = {
      {"testing123\n", 0, "A2B5B400916FAE2B7970\n", ""},
      {"testing123", 0, "A2B5B400916FAE2B7970\n", ""},
      {"testing123\r\nsecond line\n", 0, "A2B5B400916FAE2B7970\n", ""},
      {"", 1, "", "tolmarad: no secret on standard input\n"},
      {"\n", 1, "", "tolmarad: no secret on standard input\n"},
      {std::string(127, 's') + "\n", 0, "", ""},
      {std::string(128, 's') + "\n", 1, "", "tolmarad: the secret is longer than 127 bytes\n"},
      {std::string(100000, 's'), 1, "", "tolmarad: the secret is longer than 127 bytes\n"},
      {"tab\there\n", 1, "", "tolmarad: the secret holds a control character\n"},
      {std::string("nul\0here\n", 9), 1, "", "tolmarad: the secret holds a control character\n"},
  };
  // Only the first line counts, with or without its newline or a carriage return, and an empty
  // line fails. 127 bytes pass and 128 fail, as do 100000 bytes without a newline; a tab or a NUL
  // is refused as a control character.
  for (const auto& c : cases) {
    auto run = Fed(c.input, {"--protect-secret"});
    // Only the first 20 characters of the input label a failure.
    EXPECT_EQ(run->Wait(5s), c.code) << c.input.substr(0, 20);
    // A case with an empty OUT leaves the printed form unchecked, as for the 127-byte secret.
    if (!c.out.empty()) {
      EXPECT_EQ(run->Stdout(), c.out);
    }
    // A refusal prints nothing on standard output, only its message on standard error.
    if (c.code != 0) {
      EXPECT_EQ(run->Stdout(), "");
    }
    EXPECT_EQ(run->Stderr(), c.err);
  }
  EXPECT_TRUE(StartedNothing());
}

// What the terminal PTY's other end shows within TIMEOUT, as far as it came.
std::string ReadTerminal(int pty, std::chrono::milliseconds timeout) {
  std::string shown;
  pollfd readable{pty, POLLIN, 0};
  char piece[256];
  // Each poll waits up to TIMEOUT afresh. Reading stops at end of input or on error, and as soon
  // as ': ' has arrived, so the test does not sit out the timeout once the prompt is complete.
  while (::poll(&readable, 1, static_cast<int>(timeout.count())) == 1) {
    const ssize_t got = ::read(pty, piece, sizeof piece);
    if (got <= 0) break;
    shown.append(piece, static_cast<size_t>(got));
    if (Has(shown, ": ")) break;
  }
  return shown;
}

// On a terminal the secret is typed without echo, and Ctrl-C at the prompt ends
// the program with the echo given back.
TEST_F(DaemonCommandLineTest, ProtectSecretOnATerminalHidesTheSecretAndCtrlCGivesTheEchoBack) {
  // The usual pseudo-terminal setup: open the master, grant and unlock the slave, then take its
  // name for the child.
  const int pty = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(pty, 0);
  ASSERT_EQ(::grantpt(pty), 0);
  ASSERT_EQ(::unlockpt(pty), 0);
  const std::string terminal = ::ptsname(pty);
  const std::string program = install_.Path("tolmarad");
  const pid_t child = ::fork();
  if (child == 0) {
    ::setsid();
    const int own = ::open(terminal.c_str(), O_RDWR);  // the session's controlling terminal
    for (int fd : {0, 1, 2}) ::dup2(own, fd);
    ::execl(program.c_str(), "tolmarad", "--protect-secret", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  EXPECT_TRUE(Has(ReadTerminal(pty, 5s), "Shared secret: "));
  termios during{};
  // Read through the master, these are the slave's terminal settings on Linux, so this sees the
  // echo flag as the program left it.
  ASSERT_EQ(::tcgetattr(pty, &during), 0);
  EXPECT_FALSE(during.c_lflag & ECHO) << "the secret is not shown";
  // Byte 0x03 is Ctrl-C, which the line discipline turns into SIGINT for the foreground process
  // group while signal characters are enabled.
  ASSERT_EQ(::write(pty, "\x03", 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Ended by the signal; under ThreadSanitizer, whose runtime holds a signal back
  // until a safe point, the interrupted read ends the input first: no secret, 1.
  EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) || (WIFEXITED(status) && WEXITSTATUS(status) == 1))
      << status;
  termios after{};
  ASSERT_EQ(::tcgetattr(pty, &after), 0);
  // Whichever way the child ended, the terminal's echo must be on again.
  EXPECT_TRUE(after.c_lflag & ECHO) << "the echo is back";
  ::close(pty);
}

TEST_F(DaemonCommandLineTest, ProtectedSecretIsWhatTheCheckAccepts) {
  // A secret with spaces and three bytes above 0x7F is accepted; its 13 bytes of text plus those 3
  // make the 16 bytes the check reports.
  auto run = Fed("a new secret \xE4\xB8\xAD\n", {"--protect-secret"});
  ASSERT_EQ(run->Wait(5s), 0);
  // Drops the newline that ends the printed stored form.
  const std::string stored = run->Stdout().substr(0, run->Stdout().size() - 1);
  // Puts the new stored form where the shipped settings hold theirs.
  install_.ReplaceInSettings("ShareSecret = A2B5B400916FAE2B7970", "ShareSecret = " + stored);
  auto check = Check();
  EXPECT_EQ(check->Wait(10s), 0) << check->Stdout();
  EXPECT_TRUE(Has(check->Stdout(), "Radius/ShareSecret = (protected, 16 bytes)\n")) << check->Stdout();
}

TEST_F(DaemonCommandLineTest, CheckOfTheShippedSettingsShowsThemAndFindsTheDatabase) {
  auto check = Check();
  EXPECT_EQ(check->Wait(10s), 0) << check->Stdout() << check->Stderr();
  const std::string out = check->Stdout();
  // The shipped secret is reported by its length alone, and Radius/Threads shows its default
  // value.
  for (const char* line : {"settings: ", "  Radius/Port = ", "  Radius/ShareSecret = (protected, 10 bytes)\n",
                           "  AdoCfg/Provider = SQLite3\n", "  AdoCfg/ConnectionString = Database=users.db;NoCreat=1\n",
                           "  Radius/Threads = (default: 1)\n", "module: ", "database: answers\n", "all is well\n"})
    EXPECT_TRUE(Has(out, line)) << line << "\n" << out;
  EXPECT_FALSE(Has(out, "A2B5B400916FAE2B7970")) << "the stored secret is not shown";
  EXPECT_FALSE(Has(out, "Radius/CfgTemplate")) << "the console's own keys are not the daemon's";
  EXPECT_TRUE(StartedNothing()) << "no log and no named object";
}

TEST_F(DaemonCommandLineTest, CheckLooksUpTheUserGiven) {
  auto known = Check({"--user", "alice"});
  EXPECT_EQ(known->Wait(10s), 0) << known->Stdout();
  EXPECT_TRUE(Has(known->Stdout(), "user alice: found, a password is stored\n")) << known->Stdout();
  EXPECT_FALSE(Has(known->Stdout(), "alice-secret")) << "the password is not shown";

  auto unknown = Check({"--user", "nobody-here"});
  EXPECT_EQ(unknown->Wait(10s), 1);
  EXPECT_TRUE(Has(unknown->Stdout(), "FAILED: user nobody-here: no such user\n")) << unknown->Stdout();
}

TEST_F(DaemonCommandLineTest, CheckFailsWithTheReason) {
  const struct {
    const char* from;
    const char* to;
    const char* reason;
    const char* hidden;
  } cases[] = {
      {"ShareSecret = A2B5B400916FAE2B7970", "ShareSecret = mysecret123",
       "FAILED: Radius/ShareSecret is not a protected value\n", "mysecret123"},
      {"ShareSecret = A2B5B400916FAE2B7970", "ShareSecret = ", "FAILED: Radius/ShareSecret is empty", nullptr},
      {"Port = ", "Port = 0x", "FAILED: Radius/Port is \"0x", nullptr},
      {"ConnectionString = Database=users.db;NoCreat=1",
       "ConnectionString = Database=missing.db;NoCreat=1;Password=hunter2", "FAILED: the password lookup failed",
       "hunter2"},
      {"TableName = users", "TableName = no_such_table", "FAILED: the password lookup failed", nullptr},
      {"Provider = SQLite3", "Provider = No Such Driver", "FAILED: the password lookup failed", nullptr},
  };
  for (const auto& c : cases) {
    // A fresh installation for each case, so each edit starts from the shipped settings and no
    // earlier change lingers.
    Installation install({"tolmarad", "libvantrel.so", "libdrusket.so", "tolmara.ini", "users.db"});
    install.ReplaceInSettings(c.from, c.to);
    Process check(install.Path("tolmarad"), {"--check"});
    EXPECT_EQ(check.Wait(20s), 1) << c.to;
    EXPECT_TRUE(Has(check.Stdout(), c.reason)) << c.to << "\n" << check.Stdout();
    // Where a case names a hidden text, such as a plain secret or a database password, that text
    // must not appear in the output.
    if (c.hidden) {
      EXPECT_FALSE(Has(check.Stdout(), c.hidden)) << check.Stdout();
    }
    // A failed check still leaves no log directory behind.
    EXPECT_FALSE(std::filesystem::exists(install.Path(names::kLogDirectory))) << c.to;
  }
}

TEST_F(DaemonCommandLineTest, CheckWithoutSettingsSaysSo) {
  std::filesystem::remove(install_.Path("tolmara.ini"));
  auto check = Check();
  EXPECT_EQ(check->Wait(5s), 1);
  // The failure names the full path of the missing file.
  EXPECT_TRUE(Has(check->Stdout(), "FAILED: cannot read the settings file " + install_.Path("tolmara.ini")))
      << check->Stdout();
}

TEST_F(DaemonCommandLineTest, ForegroundCopiesTheStartLineAndWarningsToStandardError) {
  // Unlike --check, the running daemon takes a plain secret with only a warning, and that warning
  // must not quote the secret.
  install_.ReplaceInSettings("ShareSecret = A2B5B400916FAE2B7970", "ShareSecret = mysecret123");
  // With -X the log lines are also written to standard error, as the comparison with the log file
  // below checks.
  Process daemon(install_.Path("tolmarad"), {"-X"});
  ASSERT_TRUE(WaitUntil([&] { return Has(daemon.Stderr(), "[daemon] started, RADIUS on UDP port"); }, 5s))
      << daemon.Stderr();
  const std::string err = daemon.Stderr();
  EXPECT_TRUE(Has(err, "[WARNING] [tolmarad] [daemon] Radius/ShareSecret does not decode as a protected value"))
      << err;
  EXPECT_FALSE(Has(err, "mysecret123"));
  // SIGTERM is an orderly stop: exit code 0, with a stopped line as the last one.
  daemon.Kill(SIGTERM);
  EXPECT_EQ(daemon.Wait(5s), 0);
  EXPECT_TRUE(Has(daemon.Stderr(), "[daemon] stopped\n")) << "the last line, before the end" << daemon.Stderr();
  // Standard error and today's log file must hold exactly the same lines.
  EXPECT_EQ(daemon.Stderr(), tolmara::testing::ReadFile(install_.TodaysLogPath())) << "the same lines as the log";
}

TEST_F(DaemonCommandLineTest, WithoutForegroundNothingGoesToStandardError) {
  Process daemon(install_.Path("tolmarad"));
  // Without -X the start can only be seen in the log file.
  ASSERT_TRUE(WaitUntil([&] { return Has(tolmara::testing::ReadFile(install_.TodaysLogPath()), "started"); }, 5s));
  daemon.Kill(SIGTERM);
  EXPECT_EQ(daemon.Wait(5s), 0);
  EXPECT_EQ(daemon.Stderr(), "");
}

}  // namespace
}  // namespace tolmara::daemon
