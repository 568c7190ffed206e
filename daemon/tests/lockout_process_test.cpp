// Guessing against the staged daemon: a few wrong second-step codes, or wrong
// passwords, lock the user out for a while (Access-Reject, no new challenge),
// with one WARNING line; a flood of other names neither locks out a real user
// nor lifts a lockout.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "daemon/tests/raw_radius_client.h"
#include "daemon/tests/staged_daemon.h"
#include "radius_requests.h"
#include "testsupport/test_support.h"

namespace tolmara::daemon {
namespace {

using namespace std::chrono_literals;
using tolmara::testing::WaitUntil;

struct Reply {
  uint8_t code = 0;
  std::string state;
};

// One signed PAP request of USER with PASSWORD (and STATE, when not empty), each
// from a fresh port so that no answer comes from the daemon's memory of another.
Reply Ask(int port, const std::string& user, const std::string& password, const std::string& state = {}) {
  RawRadiusClient client(port, testing::kSecret);
  std::vector<RadiusAttribute> extra;
  if (!state.empty()) extra.push_back({attribute::kState, state});
  client.SendPap(user, password, extra);
  const std::optional<RawRadiusClient::Answer> answer = client.Receive(3s);
  if (!answer) return {};
  const std::optional<ParsedPacket> packet = ParseRadiusPacket(answer->bytes);
  const std::optional<std::string_view> found_state = packet ? packet->Find(attribute::kState) : std::nullopt;
  return {answer->code, found_state ? std::string(*found_state) : std::string()};
}

// The code answering an unsigned PAP request of USER with PASSWORD, from a port
// of its own, so that the daemon's "auto" rule sees a client that never signed.
int AskUnsigned(int port, const std::string& user, const std::string& password, uint8_t identifier) {
  return RawRadiusClient(port, testing::kSecret)
      .CodeOf(testing::Request(radius_code::kAccessRequest, identifier,
                               {{attribute::kUserName, user}, testing::Password(password, identifier)}, false),
              std::chrono::seconds(3));
}

int Occurrences(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The demo's alice has the four-digit code 4711.
TEST(LockoutProcessTest, ThreeWrongCodesLockTheUserOutWithoutANewChallengeForTheLockout) {
  StagedDaemon daemon;
  daemon.Configure("EnableChallenge = 0", "EnableChallenge = 1\nLockoutSeconds = 2");
  ASSERT_TRUE(daemon.Start());
  for (const char* guess : {"0000", "0001", "0002"}) {
    const Reply challenge = Ask(daemon.port(), "alice", "alice-secret");
    ASSERT_EQ(challenge.code, radius_code::kAccessChallenge) << guess;
    EXPECT_EQ(Ask(daemon.port(), "alice", guess, challenge.state).code, radius_code::kAccessReject) << guess;
  }
  EXPECT_EQ(Ask(daemon.port(), "alice", "alice-secret").code, radius_code::kAccessReject) << "no new challenge";
  EXPECT_EQ(Ask(daemon.port(), "bob", "bob-password").code, radius_code::kAccessAccept) << "others as ever";
  const std::string log = daemon.Log();
  EXPECT_EQ(Occurrences(log, "[WARNING] [tolmarad] [radius] alice locked out for 2 s after 3 wrong challenge codes "
                             "within 3600 s, the last from 127.0.0.1\n"),
            1)
      << log;
  EXPECT_TRUE(Has(log, "Access-Reject for alice from 127.0.0.1: locked out after wrong answers\n")) << log;

  Reply challenge;
  ASSERT_TRUE(WaitUntil([&] { return (challenge = Ask(daemon.port(), "alice", "alice-secret")).code ==
                                     radius_code::kAccessChallenge; }, 5s));
  EXPECT_EQ(Ask(daemon.port(), "alice", "4711", challenge.state).code, radius_code::kAccessAccept);
}

// The stand-in module knows every name ("U-secret"), so every made-up name
// below is judged a wrong password and followed: far more than fit.
TEST(LockoutProcessTest, AFloodOfWrongPasswordsForMadeUpNamesLocksOutNobodyElseAndLiftsNoLockout) {
  StagedDaemon daemon;
  daemon.UseStandinModule();
  daemon.Configure("[Radius]\n", "[Radius]\nWrongPasswordsAllowed = 3\n");
  ASSERT_TRUE(daemon.Start());
  for (int n = 0; n < 3; ++n) EXPECT_EQ(Ask(daemon.port(), "carol", "wrong").code, radius_code::kAccessReject);
  EXPECT_EQ(Ask(daemon.port(), "carol", "carol-secret").code, radius_code::kAccessReject) << "locked out";

  std::unique_ptr<RawRadiusClient> flood;
  for (int n = 0; n < 5000; ++n) {
    if (n % 200 == 0) flood = std::make_unique<RawRadiusClient>(daemon.port(), testing::kSecret);  // no identifier twice
    flood->SendPap("made-up-" + std::to_string(n), "wrong");
    ASSERT_TRUE(flood->Receive(3s)) << n;
  }
  EXPECT_EQ(Ask(daemon.port(), "alice", "alice-secret").code, radius_code::kAccessAccept);
  EXPECT_EQ(Ask(daemon.port(), "carol", "carol-secret").code, radius_code::kAccessReject) << "still locked out";
  const std::string log = daemon.Log();
  EXPECT_EQ(Occurrences(log, " locked out for "), 1) << "carol's only";
  EXPECT_TRUE(Has(log, "carol locked out for 3600 s after 3 wrong passwords within 3600 s, the last from 127.0.0.1"));
}

// A stranger without the secret cannot lock anyone out: an unsigned request, even
// from a listed address (which anyone can forge), is rejected but not counted, and
// neither is an empty password, signed or not. A signed wrong password is counted.
TEST(LockoutProcessTest, OnlyASenderThatKnowsTheSecretCountsTowardALockout) {
  StagedDaemon daemon;
  daemon.UseStandinModule();
  daemon.Configure("[Radius]\n", "[Radius]\nWrongPasswordsAllowed = 3\n");
  const std::string settings = tolmara::testing::ReadFile(daemon.Path("tolmara.ini"));
  tolmara::testing::WriteFile(daemon.Path("tolmara.ini"), settings + "[Clients]\nlocal = 127.0.0.0/8\n");
  ASSERT_TRUE(daemon.Start());
  for (uint8_t id = 1; id <= 6; ++id) {
    EXPECT_EQ(AskUnsigned(daemon.port(), "carol", "wrong", id), radius_code::kAccessReject);
    EXPECT_EQ(AskUnsigned(daemon.port(), "carol", "", id + 100), radius_code::kAccessReject);
  }
  // Signed from here on: the "auto" rule then drops this address's unsigned requests.
  for (int n = 0; n < 6; ++n) EXPECT_EQ(Ask(daemon.port(), "carol", "").code, radius_code::kAccessReject);
  EXPECT_EQ(Ask(daemon.port(), "carol", "carol-secret").code, radius_code::kAccessAccept) << "not locked out";
  for (int n = 0; n < 3; ++n) EXPECT_EQ(Ask(daemon.port(), "carol", "wrong").code, radius_code::kAccessReject);
  EXPECT_EQ(Ask(daemon.port(), "carol", "carol-secret").code, radius_code::kAccessReject) << "signed: locked out";
}

}  // namespace
}  // namespace tolmara::daemon
