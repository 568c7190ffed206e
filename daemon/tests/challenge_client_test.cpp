// The challenge as second step and the mobile number, through radclient against
// the staged daemon on a user table of the test's own.
#include <gtest/gtest.h>

#include <filesystem>

#include "daemon/tests/radclient.h"
#include "platform/port_probe.h"
#include "testsupport/test_support.h"

namespace tolmara::daemon {
namespace {

using tolmara::testing::Installation;
using tolmara::testing::Process;
using tolmara::testing::WaitUntil;
using namespace std::chrono_literals;

// 300 characters of three bytes each: four Reply-Message attributes.
std::string LongPrompt() {
  std::string prompt;
  // 100 passes of 3 characters of 3 bytes each make 900 bytes; at 253 bytes per Reply-Message,
  // three full pieces hold 759 and a fourth holds the last 141.
  for (int n = 0; n < 100; ++n) prompt += "验证码";
  return prompt;
}

class ChallengeClientTest : public ::testing::Test {
 protected:
  // Each test gets its own installation on a free UDP port, with a users table whose rows cover
  // the cases below: alice with every reply value, NULL and empty columns for dave, erin and bob,
  // a prompt too long for one attribute for gus, and a 129-character challenge password for hal.
  ChallengeClientTest()
      : install_({"tolmarad", "libvantrel.so", "libdrusket.so", "tolmara.ini"}),
        port_(tolmara::testing::FreeUdpPort()) {
    install_.UsePort(port_);
    tolmara::testing::CreateSqliteDatabase(
        install_.Path("users.db"),
        "CREATE TABLE users (username TEXT PRIMARY KEY, password TEXT, class TEXT, reply TEXT, challenge TEXT,"
        " mobile INTEGER, ipaddr TEXT, ipmask TEXT);\n"
        "INSERT INTO users VALUES ('alice', 'alice-secret', 'staff', 'Code from your token', '4711', 13800138000,"
        " '10.1.2.3', '255.255.255.0');\n"
        "INSERT INTO users VALUES ('dave', 'dave-pw', NULL, NULL, '9 o''k', NULL, NULL, NULL);\n"
        "INSERT INTO users VALUES ('erin', 'erin-pw', NULL, '', '', 13900139000, NULL, NULL);\n"
        "INSERT INTO users VALUES ('bob', 'bob-password', 'guest', 'unused prompt', NULL, NULL, NULL, NULL);\n"
        "INSERT INTO users VALUES ('gus', 'gus-pw', NULL, '" + LongPrompt() + "', '55', NULL, NULL, NULL);\n"
        "INSERT INTO users VALUES ('hal', 'hal-pw', NULL, NULL, '" + std::string(129, '7') + "', NULL, NULL, NULL);\n");
    // Turns on the challenge and the Class, address and mobile replies, and sets the global prompt
    // that users without their own reply text receive.
    Configure("EnableChallenge = 0", "EnableChallenge = 1");
    Configure("EnableClass = 0", "EnableClass = 1");
    Configure("EnableIPAddr = 0", "EnableIPAddr = 1");
    Configure("EnableMobile = 0", "EnableMobile = 1");
    Configure("GlobalReply = ", "GlobalReply = Type the code of your second factor");
  }
  // Calls StopServerProcesses after every test, including one cut short by a failed assertion.
  ~ChallengeClientTest() override { tolmara::testing::StopServerProcesses(); }

  void Configure(const std::string& from, const std::string& to) { install_.ReplaceInSettings(from, to); }

  void StartDaemon() {
    daemon_ = std::make_unique<Process>(install_.Path("tolmarad"));
    // The daemon counts as started once its UDP port is no longer free, meaning it has bound the
    // port; its standard error is shown if that takes more than 5 seconds.
    ASSERT_TRUE(WaitUntil([&] { return !platform::IsPortFree(port_); }, 5s)) << daemon_->Stderr();
  }

  std::string Ask(const std::string& attributes) { return Radclient(install_.Path("request"), port_, attributes); }

  // The State of the Access-Challenge that the first step of USER with PASSWORD got.
  std::string FirstStep(const std::string& user, const std::string& password) {
    const std::string output = Ask("User-Name=\"" + user + "\",User-Password=\"" + password + "\"");
    const std::vector<std::string> state = ReceivedValues(output, "State");
    EXPECT_TRUE(Received(output).starts_with("Received Access-Challenge")) << output;
    EXPECT_EQ(state.size(), 1u) << output;
    // With no State, the failure is already recorded above; returning 0x00 lets the caller go on
    // to a second step that gets rejected, instead of reading an empty vector.
    return state.empty() ? std::string("0x00") : state[0];
  }

  std::string Answer(const std::string& user, const std::string& state, const std::string& response,
                     const std::string& more = "") {
    // The response travels as User-Password beside the State; MORE is appended as it stands, so it
    // must begin with its own comma.
    return Ask("User-Name=\"" + user + "\",User-Password=\"" + response + "\",State=" + state + more);
  }

  std::string Log() {
    std::string log;
    // Joins every file of the log directory in the iterator's order, which is unspecified, so
    // callers only search the result for substrings.
    for (const auto& entry : std::filesystem::directory_iterator(install_.Path("log")))
      log += tolmara::testing::ReadFile(entry.path());
    return log;
  }

  Installation install_;
  int port_;
  std::unique_ptr<Process> daemon_;
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
bool IsAccept(const std::string& output) { return Received(output).starts_with("Received Access-Accept"); }
bool IsReject(const std::string& output) { return Received(output).starts_with("Received Access-Reject"); }

TEST_F(ChallengeClientTest, TwoStepsAcceptWithTheUsersPromptAndTheReplyValuesOnlyAtTheEnd) {
  StartDaemon();
  const std::string challenge = Ask("User-Name=alice,User-Password=alice-secret");
  ASSERT_TRUE(Has(challenge, "Received Access-Challenge")) << challenge;
  EXPECT_EQ(ReceivedValues(challenge, "Reply-Message"), std::vector<std::string>{"Code from your token"});
  const std::vector<std::string> state = ReceivedValues(challenge, "State");
  ASSERT_EQ(state.size(), 1u) << challenge;
  // radclient prints the State as 0x followed by two hex digits per byte: 2 + 2 × 16 = 34
  // characters.
  EXPECT_EQ(state[0].size(), 2 + 2 * 16u) << "16 random bytes";
  // The user's reply values are held back from the challenge and sent only with the final accept.
  for (const char* reply_value : {"Class", "Framed-IP-Address", "Framed-IP-Netmask", "Callback-Number"})
    EXPECT_TRUE(ReceivedValues(challenge, reply_value).empty()) << reply_value << "\n" << challenge;

  const std::string accepted = Answer("alice", state[0], "4711");
  ASSERT_TRUE(IsAccept(accepted)) << accepted;
  EXPECT_EQ(ReceivedValues(accepted, "Class"), std::vector<std::string>{"0x7374616666"});  // "staff"
  EXPECT_EQ(ReceivedValues(accepted, "Framed-IP-Address"), std::vector<std::string>{"10.1.2.3"});
  EXPECT_EQ(ReceivedValues(accepted, "Callback-Number"), std::vector<std::string>{"13800138000"});
  EXPECT_TRUE(ReceivedValues(accepted, "Reply-Message").empty());

  // The accept spent the State, so sending the same second step again is rejected.
  EXPECT_TRUE(IsReject(Answer("alice", state[0], "4711"))) << "replayed State";
  EXPECT_TRUE(Has(Log(), "Access-Reject for alice from 127.0.0.1: unknown or already used State")) << Log();
  // A wrong first factor is still rejected at once, so the challenge never replaces the password
  // check.
  EXPECT_TRUE(IsReject(Ask("User-Name=alice,User-Password=alice-secreT"))) << "first factor still checked";
}

TEST_F(ChallengeClientTest, AUserWithoutAPromptGetsTheGlobalOneAndALongPromptIsSplit) {
  StartDaemon();
  const std::string challenge = Ask("User-Name=dave,User-Password=dave-pw");
  EXPECT_EQ(ReceivedValues(challenge, "Reply-Message"), std::vector<std::string>{"Type the code of your second factor"})
      << challenge;
  const std::vector<std::string> state = ReceivedValues(challenge, "State");
  ASSERT_EQ(state.size(), 1u) << challenge;
  // The row stores '9 o''k' in SQL, which is the response 9 o'k, space and quote included.
  EXPECT_TRUE(IsAccept(Answer("dave", state[0], "9 o'k")));

  const std::string long_challenge = Ask("User-Name=gus,User-Password=gus-pw");
  const std::vector<std::string> pieces = ReceivedValues(long_challenge, "Reply-Message");
  ASSERT_EQ(pieces.size(), 4u) << long_challenge;
  std::string whole;
  for (const std::string& piece : pieces) {
    EXPECT_LE(piece.size(), 253u);
    whole += piece;  // radclient prints a piece cut inside a character with escapes
  }
  // Joined in order, the pieces give back the whole prompt, so no byte is lost or reordered at the
  // cuts.
  EXPECT_EQ(whole, LongPrompt());
}

TEST_F(ChallengeClientTest, EveryOtherAnswerIsRejectedAndOnlyTheUserAtItsAddressCanSpendTheChallenge) {
  StartDaemon();
  const struct {
    const char* what;
    const char* user;
    const char* response;
    const char* more;
    const char* logged;
    bool spent;  // the user's one try is gone
  } cases[] = {
      {"wrong response", "alice", "4712", "", "wrong challenge response", true},
      {"the password again", "alice", "alice-secret", "", "wrong challenge response", true},
      {"another user", "bob", "4711", "", "State of another user", false},
      {"another address", "alice", "4711", ",Packet-Src-IP-Address=127.0.0.2", "State from another client address",
       false},
  };
  for (const auto& c : cases) {
    // Each case opens a fresh challenge for alice, sends that case's second step, then alice's
    // right one. Cases that spend the challenge turn that last try into a reject, while another
    // user or address leaves it answerable.
    const std::string state = FirstStep("alice", "alice-secret");
    const std::string output = Answer(c.user, state, c.response, c.more);
    EXPECT_TRUE(IsReject(output)) << c.what << "\n" << output;
    EXPECT_TRUE(ReceivedValues(output, "Class").empty()) << c.what;
    EXPECT_TRUE(Has(Log(), c.logged)) << c.what;
    const std::string own = Answer("alice", state, "4711");
    EXPECT_TRUE(c.spent ? IsReject(own) : IsAccept(own)) << c.what << "\n" << own;
  }
  // States the daemon never issued, one byte long, or 253 bytes long (506 hex digits, the most an
  // attribute holds), and a second step without any response, must all be rejected.
  const struct {
    const char* what;
    std::string attributes;
  } unknown[] = {
      {"made-up State", "User-Name=alice,User-Password=4711,State=0x00112233445566778899aabbccddeeff"},
      {"one-byte State", "User-Name=alice,User-Password=4711,State=0x00"},
      {"longest State", "User-Name=alice,User-Password=4711,State=0x" + std::string(506, 'f')},
      {"no response", "User-Name=alice,State=0x00112233445566778899aabbccddeeff"},
  };
  for (const auto& u : unknown) EXPECT_TRUE(IsReject(Ask(u.attributes))) << u.what;
  // None of these requests may have stopped the daemon.
  EXPECT_TRUE(daemon_->Running());
}

TEST_F(ChallengeClientTest, AChallengePasswordNoUserPasswordCanCarryRejectsAtTheFirstStep) {
  StartDaemon();
  // A User-Password holds at most 128 bytes, so hal's 129-character challenge password could never
  // be answered, and the first step is already a reject.
  EXPECT_TRUE(IsReject(Ask("User-Name=hal,User-Password=hal-pw")));
  EXPECT_TRUE(Has(Log(), "Access-Reject for hal from 127.0.0.1: challenge password longer than a User-Password can carry")) << Log();
}

TEST_F(ChallengeClientTest, AnExpiredStateIsRejected) {
  // Set before StartDaemon, because the daemon process takes its environment when it starts; the
  // log then warns about the shortened lifetime.
  tolmara::testing::ScopedEnv lifetime("TOLMARA_CHALLENGE_LIFETIME_MS", "1");
  StartDaemon();
  // One millisecond passes long before a second radclient has started.
  const std::string state = FirstStep("alice", "alice-secret");
  EXPECT_TRUE(IsReject(Answer("alice", state, "4711")));
  const std::string log = Log();
  EXPECT_TRUE(Has(log, "Access-Reject for alice from 127.0.0.1: expired State")) << log;
  EXPECT_TRUE(Has(log, "[WARNING] [tolmarad] [daemon] challenges expire after 1 ms (TOLMARA_CHALLENGE_LIFETIME_MS)"))
      << log;
}

TEST_F(ChallengeClientTest, AUserWithoutAChallengePasswordIsAcceptedAtOnceWithTheMobileNumber) {
  StartDaemon();
  const std::string bob = Ask("User-Name=bob,User-Password=bob-password");
  // bob's challenge column is NULL, so the first step accepts at once.
  ASSERT_TRUE(IsAccept(bob)) << "NULL challenge password\n" << bob;
  EXPECT_EQ(ReceivedValues(bob, "Class"), std::vector<std::string>{"0x6775657374"});  // "guest"
  EXPECT_TRUE(ReceivedValues(bob, "Callback-Number").empty()) << "NULL mobile number";
  EXPECT_TRUE(ReceivedValues(bob, "Reply-Message").empty());

  const std::string erin = Ask("User-Name=erin,User-Password=erin-pw");
  // erin's empty challenge password also counts as none, while her mobile number is still sent.
  ASSERT_TRUE(IsAccept(erin)) << "empty challenge password\n" << erin;
  EXPECT_EQ(ReceivedValues(erin, "Callback-Number"), std::vector<std::string>{"13900139000"});
}

TEST_F(ChallengeClientTest, ChapFirstFactorIsFollowedByTheSameChallenge) {
  // The first factor becomes CHAP-Password. A wrong one is rejected, and the right one leads to
  // the same challenge, answered as before through User-Password.
  Configure("AuthMethod = pap", "AuthMethod = chap");
  StartDaemon();
  EXPECT_TRUE(IsReject(Ask("User-Name=alice,CHAP-Password=alice-secreT")));
  const std::string challenge = Ask("User-Name=alice,CHAP-Password=alice-secret");
  const std::vector<std::string> state = ReceivedValues(challenge, "State");
  ASSERT_EQ(state.size(), 1u) << challenge;
  EXPECT_TRUE(IsAccept(Answer("alice", state[0], "4711")));
}

TEST_F(ChallengeClientTest, SwitchedOffTheChallengeAcceptsAtOnceAndTheMobileNumberStaysHome) {
  // With the challenge off, alice is accepted at once; with the mobile switch off, her stored
  // number stays out of the answer while Class is still sent.
  Configure("EnableChallenge = 1", "EnableChallenge = 0");
  Configure("EnableMobile = 1", "EnableMobile = 0");
  StartDaemon();
  const std::string accepted = Ask("User-Name=alice,User-Password=alice-secret");
  EXPECT_TRUE(IsAccept(accepted)) << accepted;
  EXPECT_TRUE(ReceivedValues(accepted, "Callback-Number").empty()) << accepted;
  EXPECT_EQ(ReceivedValues(accepted, "Class"), std::vector<std::string>{"0x7374616666"});
}

}  // namespace
}  // namespace tolmara::daemon
