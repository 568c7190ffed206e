// The staged daemon against hostile requests, from radclient and a raw UDP socket.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <sstream>

#include "common/secret_protection.h"
#include "common/tolmara_names.h"
#include "daemon/radius_crypto.h"
#include "platform/named_event.h"
#include "platform/named_mutex.h"
#include "platform/port_probe.h"
#include "daemon/tests/raw_radius_client.h"
#include "radius_requests.h"
#include "testsupport/test_support.h"

namespace tolmara::daemon {
namespace {

using namespace std::chrono_literals;
using testing::ChapPassword;
using testing::Password;
using testing::Request;
using tolmara::testing::Installation;
using tolmara::testing::Process;
using tolmara::testing::ReadFile;
using tolmara::testing::WaitUntil;
using tolmara::testing::WriteFile;

// Drives a staged tolmarad installation with hostile or malformed RADIUS traffic, through
// radclient and radtest subprocesses and a raw UDP client, and checks the answer codes and the log
// the daemon writes. Each test gets a fresh Installation bound to a UDP port found free at
// construction. Configure edits tolmara.ini before StartDaemon, which launches the process and
// waits until it holds the port. StopDaemon sets the named stop event and waits for exit, and
// every log check here comes after that stop. Code 0 is no RADIUS code; the tests expect it
// wherever a request must be dropped unanswered.
constexpr int kAccept = radius_code::kAccessAccept, kReject = radius_code::kAccessReject, kNoAnswer = 0;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Returns the permission bits, including the setuid, setgid and sticky bits, or -1 when stat
// fails; a file created 0600 yields 0600.
int Mode(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

// A client of the test's own that sends what it is given.
struct RawClient : RawRadiusClient {
  // Every RawClient uses testing::kSecret, the secret the staged daemon is configured with, so the
  // requests it signs verify.
  explicit RawClient(int port) : RawRadiusClient(port, testing::kSecret) {}
  // Each exchange waits at most 1500 ms for a reply datagram.
  std::string Exchange(const std::string& datagram) { return RawRadiusClient::Exchange(datagram, 1500ms); }
};

class DaemonGuardTest : public ::testing::Test {
 protected:
  // Stages the daemon, its two libraries, the settings and the SQLite user table into a fresh
  // installation.
  DaemonGuardTest()
      : install_({"tolmarad", "libvantrel.so", "libdrusket.so", "tolmara.ini", "users.db"}),
        port_(tolmara::testing::FreeUdpPort()) {
    install_.UsePort(port_);
  }
  // Ends any daemon that a failed assertion left running, so the next test's port and log start
  // clean.
  ~DaemonGuardTest() override { tolmara::testing::StopServerProcesses(); }

  // Adds LINES to section Radius, and SECTIONS at the end of the settings.
  void Configure(const std::string& lines, const std::string& sections = "") {
    std::string settings = ReadFile(install_.Path("tolmara.ini"));
    // 9 is the length of "[Radius]\n", so LINES become the first lines of that section.
    settings.insert(settings.find("[Radius]\n") + 9, lines);
    // SECTIONS go after everything, so a section added here is the file's last one.
    WriteFile(install_.Path("tolmara.ini"), settings + sections);
  }

  void StartDaemon() {
    daemon_ = std::make_unique<Process>(install_.Path("tolmarad"));
    // The port stops being free once the daemon has bound it; the daemon's stderr explains a
    // failure to start.
    ASSERT_TRUE(WaitUntil([&] { return !platform::IsPortFree(port_); }, 5s)) << daemon_->Stderr();
  }

  void StopDaemon() {
    // The daemon stops on the named event, with exit code 0 within four seconds.
    ASSERT_EQ(platform::NamedEvent::Set(names::kDaemonEvent), platform::EventOpenResult::kSet);
    EXPECT_EQ(daemon_->Wait(4s), 0);
  }

  std::string LogPath() { return install_.TodaysLogPath(); }

  // What radclient printed for one request (COMMAND "auth" or "status").
  std::string Ask(const std::string& attributes, const std::string& command = "auth") {
    WriteFile(install_.Path("request"), attributes + "\n");
    // -r 1 sends a single attempt and -t 2 waits two seconds for it, so a dropped request shows as
    // "No reply from server" in the output; 2>&1 captures those messages too.
    const std::string line = "radclient -x -r 1 -t 2 -f '" + install_.Path("request") + "' 127.0.0.1:" +
                             std::to_string(port_) + " " + command + " testing123 2>&1";
    std::string output;
    FILE* pipe = ::popen(line.c_str(), "r");
    char buffer[512];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    if (pipe) ::pclose(pipe);
    return output;
  }

  Installation install_;
  int port_;
  std::unique_ptr<Process> daemon_;
};

TEST_F(DaemonGuardTest, RadtestAgainstTheDefaultsIsAcceptedAndTheMissingClientListIsWarnedOnce) {
  StartDaemon();
  // The same request over IPv4 and IPv6 loopback, both accepted on the defaults.
  for (const std::string host : {"127.0.0.1", "[::1]"}) {
    std::string output;
    const std::string command = "radtest alice alice-secret " + host + ":" + std::to_string(port_) + " 0 testing123 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[512];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    if (pipe) ::pclose(pipe);
    EXPECT_TRUE(Has(output, "Received Access-Accept")) << host << "\n" << output;
  }
  StopDaemon();
  const std::string log = ReadFile(LogPath());
  const std::string warning = "[WARNING] [tolmarad] [daemon] no [Clients] section: requests from every address are answered\n";
  ASSERT_TRUE(Has(log, warning)) << log;
  // The first and last occurrence coincide only if the warning was logged exactly once.
  EXPECT_EQ(log.find(warning), log.rfind(warning));
  EXPECT_TRUE(Has(log, "[WARNING] [tolmarad] [daemon] Radius/ShareSecret is the demo secret of the README: anyone who "
                       "can reach the port can sign requests; set a secret of your own, 16 characters or more\n"))
      << log;
  // The demo secret's value must never reach the log, only the warning about it.
  EXPECT_FALSE(Has(log, "testing123"));
  EXPECT_TRUE(Has(log, "[INFO] [tolmarad] [daemon] Radius/LogLevel = 6\n")) << log;
}

TEST_F(DaemonGuardTest, AShortSecretIsWarnedAndAStrongOneIsNot) {
  const struct {
    const char* secret;
    bool warned;
  } cases[] = {{"short-secret-15", true}, {"a-secret-of-16ch", false}};
  for (const auto& c : cases) {
    std::string settings = ReadFile(install_.Path("tolmara.ini"));
    const size_t line = settings.find("ShareSecret = ");
    // Replaces the value up to the end of its line; the file holds the secret in its protected
    // form.
    settings.replace(line, settings.find('\n', line) - line, "ShareSecret = " + ProtectSecret(c.secret));
    WriteFile(install_.Path("tolmara.ini"), settings);
    ::unlink(LogPath().c_str());
    StartDaemon();
    StopDaemon();
    const std::string log = ReadFile(LogPath());
    EXPECT_EQ(Has(log, "[WARNING] [tolmarad] [daemon] Radius/ShareSecret is shorter than 16 characters: one answer "
                       "lets it be guessed offline; set a longer one\n"), c.warned) << c.secret << log;
    EXPECT_FALSE(Has(log, "demo secret")) << c.secret;
    EXPECT_FALSE(Has(log, c.secret));
  }
}

TEST_F(DaemonGuardTest, AnEmptyPasswordNeverLogsAnyoneIn) {
  StartDaemon();  // requests unsigned throughout, as radclient sends them by default
  RawClient client(port_);
  // The false argument sends the request unsigned, as radclient does by default.
  EXPECT_EQ(client.CodeOf(Request(radius_code::kAccessRequest, 1, {{attribute::kUserName, "carol"}, Password("", 1)}, false)),
            kReject);
  const std::string pap = Ask("User-Name=carol,User-Password=\"\"");
  EXPECT_TRUE(Has(pap, "Received Access-Reject")) << pap;
  StopDaemon();

  Configure("", "");
  std::string settings = ReadFile(install_.Path("tolmara.ini"));
  // 16 is the length of "AuthMethod = pap".
  settings.replace(settings.find("AuthMethod = pap"), 16, "AuthMethod = chap");
  WriteFile(install_.Path("tolmara.ini"), settings);
  StartDaemon();
  EXPECT_EQ(client.CodeOf(Request(radius_code::kAccessRequest, 2, {{attribute::kUserName, "carol"}, ChapPassword("", 2)}, false)),
            kReject);
  const std::string chap = Ask("User-Name=carol,CHAP-Password=\"\"");
  EXPECT_TRUE(Has(chap, "Received Access-Reject")) << chap;
  // A signed CHAP request with bob's right password is still accepted, so the rejections above
  // came from the empty password.
  EXPECT_EQ(client.CodeOf(Request(radius_code::kAccessRequest, 3, {{attribute::kUserName, "bob"}, ChapPassword("bob-password", 3)})),
            kAccept);
}

TEST_F(DaemonGuardTest, OnlyListedClientsAreAnsweredAndTheOthersAreCounted) {
  Configure("", "\n[Clients]\nlab = 10.0.0.0/8\n");
  StartDaemon();
  EXPECT_TRUE(Has(Ask("User-Name=alice,User-Password=alice-secret"), "No reply from server"));
  RawClient client(port_);
  EXPECT_EQ(client.CodeOf(Request(radius_code::kAccessRequest, 1, {{attribute::kUserName, "alice"}, Password("alice-secret", 1)})),
            kNoAnswer);
  StopDaemon();
  const std::string log = ReadFile(LogPath());
  EXPECT_TRUE(Has(log, "[INFO] [tolmarad] [daemon] requests dropped: unknown client ")) << log;
  EXPECT_TRUE(Has(log, "[WARNING] [tolmarad] [radius] request ")) << log;
  // The per-request warning is written once; later drops only add to the count.
  EXPECT_EQ(log.find("dropped: unknown client (further ones are counted)"),
            log.rfind("dropped: unknown client (further ones are counted)"));
  EXPECT_FALSE(Has(log, "no [Clients] section"));

  // [Clients] is the last section, so the appended line joins it and admits loopback.
  WriteFile(install_.Path("tolmara.ini"), ReadFile(install_.Path("tolmara.ini")) + "loopback = 127.0.0.1\n");
  StartDaemon();
  EXPECT_TRUE(Has(Ask("User-Name=alice,User-Password=alice-secret"), "Received Access-Accept"));
}

TEST_F(DaemonGuardTest, MessageAuthenticatorRulesOfRfc3579AndBlastRadius) {
  StartDaemon();
  RawClient client(port_);
  const auto alice = [](uint8_t id) {
    return std::vector<RadiusAttribute>{{attribute::kUserName, "alice"}, Password("alice-secret", id)};
  };
  std::string twice = Request(radius_code::kAccessRequest, 1, alice(1));
  // The 20-byte header is followed by the leading attribute; appending its 18 bytes repeats it,
  // giving a request with two copies.
  twice += twice.substr(20, 18);
  // Only the low length byte is set, which holds because these requests stay below 256 bytes.
  twice[3] = static_cast<char>(twice.size());
  std::string seventeen = Request(radius_code::kAccessRequest, 2, alice(2), false);
  // Attribute type 0x50 with length 0x13 (19) carries a 17-byte value instead of the 16 a
  // Message-Authenticator needs.
  seventeen += std::string("\x50\x13", 2) + std::string(17, '\0');
  seventeen[3] = static_cast<char>(seventeen.size());
  EXPECT_EQ(client.CodeOf(twice), kNoAnswer);
  EXPECT_EQ(client.CodeOf(seventeen), kNoAnswer);

  // Every answer opens with a Message-Authenticator, signed or not.
  for (const bool sign : {false, true}) {
    // Separate ids keep the two exchanges from being taken for retransmissions of each other.
    const uint8_t id = sign ? 3 : 4;
    const std::string answer = client.Exchange(Request(radius_code::kAccessRequest, id, alice(id), sign));
    ASSERT_GE(answer.size(), 38u);
    EXPECT_EQ(answer[0], kAccept);
    EXPECT_EQ(answer.substr(20, 2), std::string("\x50\x12", 2));
    std::string signed_over = answer;
    // The response signature is computed with the request's authenticator in place of the response
    // authenticator and the Message-Authenticator value zeroed.
    signed_over.replace(4, 16, testing::AuthenticatorOf(id));
    signed_over.replace(22, 16, std::string(16, '\0'));
    EXPECT_EQ(answer.substr(22, 16), View(HmacMd5(testing::kSecret, {signed_over})));
  }
  // auto: this client has signed once, so unsigned requests from it are dropped now.
  EXPECT_EQ(client.CodeOf(Request(radius_code::kAccessRequest, 5, alice(5), false)), kNoAnswer);
  // radclient's request carries a Message-Authenticator, so it passes the rule the unsigned raw
  // request just failed.
  EXPECT_TRUE(Has(Ask("User-Name=alice,User-Password=alice-secret,Message-Authenticator=0x00"), "Received Access-Accept"));
  StopDaemon();

  // A fresh daemon and a fresh client, so nothing is remembered from the auto mode above.
  Configure("RequireMessageAuthenticator = yes\n");
  StartDaemon();
  RawClient fresh(port_);
  EXPECT_EQ(fresh.CodeOf(Request(radius_code::kAccessRequest, 6, alice(6), false)), kNoAnswer);
  EXPECT_EQ(fresh.CodeOf(Request(radius_code::kAccessRequest, 7, alice(7))), kAccept);
  StopDaemon();
  // The one unsigned request dropped under the requirement is counted in the log.
  EXPECT_TRUE(Has(ReadFile(LogPath()), "no Message-Authenticator 1"));
}

TEST_F(DaemonGuardTest, NulsAndBadPasswordLengthsAreDropped) {
  StartDaemon();
  RawClient client(port_);
  const RadiusAttribute alice{attribute::kUserName, "alice"};
  const struct {
    const char* what;
    std::vector<RadiusAttribute> attributes;
    int code;
  } cases[] = {
      {"NUL in User-Name", {{attribute::kUserName, std::string("alice\0evil", 10)}, Password("alice-secret", 1)}, kNoAnswer},
      {"NUL and junk after the password", {alice, Password(std::string("alice-secret\0junk", 17), 2)}, kNoAnswer},
      {"User-Password of 17 bytes", {alice, {attribute::kUserPassword, Password("alice-secret", 3).value + "x"}}, kNoAnswer},
      {"User-Password of 8 bytes", {alice, {attribute::kUserPassword, Password("alice-secret", 4).value.substr(0, 8)}}, kNoAnswer},
      {"User-Password of 144 bytes", {alice, Password(std::string(129, 'p'), 5)}, kNoAnswer},
      {"the right password", {alice, Password("alice-secret", 6)}, kAccept},
  };
  // Ids run from 1 upward, one per case, matching the id each Password was built with.
  uint8_t id = 0;
  for (const auto& c : cases) {
    ++id;
    EXPECT_EQ(client.CodeOf(Request(radius_code::kAccessRequest, id, c.attributes, false)), c.code) << c.what;
  }
}

TEST_F(DaemonGuardTest, OneLogCallIsOneLineWhateverTheUserNameHolds) {
  StartDaemon();
  RawClient client(port_);
  // The name holds a newline, a carriage return and an escape sequence, each of which could forge
  // or hide a log line.
  const std::string forged = "evil\n[2001-01-01 00:00:00] [INFO] [tolmarad] [radius] Access-Accept for admin\r\x1b[2J";
  EXPECT_EQ(client.CodeOf(Request(radius_code::kAccessRequest, 1, {{attribute::kUserName, forged}, Password("x", 1)})),
            kReject);
  StopDaemon();
  const std::string log = ReadFile(LogPath());
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    // Every physical line must start with a timestamp of this century, so no forged line survives.
    EXPECT_EQ(line.rfind("[20", 0), 0u) << line;
    EXPECT_FALSE(Has(line, "\r")) << line;
    EXPECT_NE(line.rfind("[2001-01-01", 0), 0u) << "a forged line";
  }
  // Control bytes appear as \xNN escapes inside the one real line.
  EXPECT_TRUE(Has(log, "Access-Reject for evil\\x0a[2001-01-01 00:00:00] [INFO] [tolmarad] [radius] Access-Accept for admin\\x0d\\x1b[2J from 127.0.0.1: "))
      << log;
}

// A reader that splits lines the Unicode way, or takes the file for Latin-1,
// finds no forged line either.
TEST_F(DaemonGuardTest, UnicodeLineBreaksInAUserNameAreEscapedInTheLog) {
  StartDaemon();
  RawClient client(port_);
  const struct {
    std::string breaker;
    std::string escaped;
  } breakers[] = {{"\xe2\x80\xa8", "\\xe2\\x80\\xa8"}, {"\xe2\x80\xa9", "\\xe2\\x80\\xa9"},
                  {"\xc2\x85", "\\xc2\\x85"}, {"\xc2\x9b", "\\xc2\\x9b"}, {"\x85", "\\x85"}};
  uint8_t id = 0;
  // Each breaker is sent in its own request, all of which must be rejected.
  for (const auto& b : breakers) {
    ++id;
    const std::string forged = "evil" + b.breaker + "[2001-01-01 00:00:00] [INFO] [tolmarad] [radius] Access-Accept for admin";
    EXPECT_EQ(client.CodeOf(Request(radius_code::kAccessRequest, id, {{attribute::kUserName, forged}, Password("x", id)})),
              kReject);
  }
  StopDaemon();
  const std::string log = ReadFile(LogPath());
  for (const auto& b : breakers) {
    // Each breaker must appear in the log only in its escaped form, never raw.
    EXPECT_TRUE(Has(log, "Access-Reject for evil" + b.escaped + "[2001-01-01 00:00:00]")) << b.escaped << log;
    EXPECT_FALSE(Has(log, b.breaker)) << b.escaped;
  }
}

TEST_F(DaemonGuardTest, AFloodOfUnknownUsersStaysWithinTheLogLimitAndIsNoError) {
  // 200 unknown users against an 8192-byte cap on the log.
  Configure("LogMaxSize = 8192\n");
  StartDaemon();
  RawClient client(port_);
  for (int n = 0; n < 200; ++n) {
    const uint8_t id = static_cast<uint8_t>(n);
    // Answers are ignored here; what counts is what the flood leaves in the log.
    client.Exchange(Request(radius_code::kAccessRequest, id,
                            {{attribute::kUserName, "nobody" + std::to_string(n)}, Password("x", id)}, false));
  }
  StopDaemon();
  const std::string log = ReadFile(LogPath());
  EXPECT_LE(log.size(), 8192u);
  EXPECT_FALSE(Has(log, "[ERR]")) << log.substr(0, 2000);
  // At the default level no DEBUG line is written, so the flood produces only rejection lines.
  EXPECT_FALSE(Has(log, "[DEBUG]"));
  EXPECT_TRUE(Has(log, "Access-Reject for nobody"));
}

TEST_F(DaemonGuardTest, SecretsAreForTheOwnerOnly) {
  EXPECT_EQ(Mode(tolmara::testing::StagePath("tolmara.ini")), 0600);
  EXPECT_EQ(Mode(tolmara::testing::StagePath("users.db")), 0600);
  EXPECT_EQ(Mode(tolmara::testing::StagePath("log")), 0700);

  std::string settings = ReadFile(install_.Path("tolmara.ini"));
  // 9 is the length of "NoCreat=1". The braced PWD value holds a semicolon and a doubled brace, so
  // redaction must cover the whole braced value, up to ";Uid".
  settings.replace(settings.find("NoCreat=1"), 9, "NoCreat=1;PWD={se;cr}}et};Uid=ops");
  WriteFile(install_.Path("tolmara.ini"), settings);
  Configure("LogLevel = 7\n");
  StartDaemon();
  StopDaemon();
  EXPECT_EQ(Mode(install_.Path("log")), 0700);
  EXPECT_EQ(Mode(LogPath()), 0600);
  const std::string log = ReadFile(LogPath());
  EXPECT_TRUE(Has(log, "[config] AdoCfg.ConnectionString=Database=users.db;NoCreat=1;PWD=***;Uid=ops\n")) << log;
  EXPECT_FALSE(Has(log, "se;cr"));
}

TEST_F(DaemonGuardTest, ARetransmissionIsAnsweredFromTheCacheWithoutTheDatabase) {
  Configure("LogLevel = 7\n");
  StartDaemon();
  RawClient client(port_);
  const std::string request =
      Request(radius_code::kAccessRequest, 9, {{attribute::kUserName, "alice"}, Password("alice-secret", 9)});
  const std::string first = client.Exchange(request);
  ASSERT_FALSE(first.empty());
  // With the table moved away a second lookup would fail, so an identical answer must come from
  // the cache.
  ASSERT_EQ(::rename(install_.Path("users.db").c_str(), install_.Path("gone.db").c_str()), 0);
  EXPECT_EQ(client.Exchange(request), first);
  StopDaemon();
  const std::string log = ReadFile(LogPath());
  // A single "pass sql - " line shows only the first request reached the database.
  EXPECT_EQ(log.find("pass sql - "), log.rfind("pass sql - ")) << "one lookup only";
}

TEST_F(DaemonGuardTest, StatusServerIsAnsweredOnlyWithAValidMessageAuthenticator) {
  StartDaemon();
  // On failure, the message shows what radclient printed for an unsigned Status-Server.
  EXPECT_TRUE(Has(Ask("Message-Authenticator=0x00", "status"), "Received Access-Accept")) << Ask("", "status");
  RawClient client(port_);
  // An unsigned Status-Server is dropped, while the signed one with id 2 gets Access-Accept.
  EXPECT_EQ(client.CodeOf(Request(radius_code::kStatusServer, 1, {}, false)), kNoAnswer);
  EXPECT_EQ(client.CodeOf(Request(radius_code::kStatusServer, 2, {})), kAccept);
}

}  // namespace
}  // namespace tolmara::daemon
