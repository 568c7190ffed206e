// What every answer of the staged daemon carries, whatever decided it: the
// request's Proxy-States, unmodified and in order, under the signature; and
// EAP, which it does not serve, refused.
#include <gtest/gtest.h>

#include <filesystem>

#include "daemon/radius_crypto.h"
#include "daemon/tests/raw_radius_client.h"
#include "daemon/tests/staged_daemon.h"
#include "radius_requests.h"

namespace tolmara::daemon {
namespace {

using namespace std::chrono_literals;
using testing::Password;
using testing::Request;

// Three Proxy-States a proxy might add: text, bytes that are no text, and the longest.
const std::vector<std::string> kProxyStates = {"hop-1", std::string("\0\xff\n\"\\", 5), std::string(253, 'z')};

// Appends the three Proxy-States after the case's own attributes, so each request ends with them
// in kProxyStates order; an empty list gives a request of Proxy-States alone.
std::vector<RadiusAttribute> WithProxyStates(std::vector<RadiusAttribute> attributes) {
  for (const std::string& state : kProxyStates) attributes.push_back({attribute::kProxyState, state});
  return attributes;
}

// True when ANSWER is signed for the request that IDENTIFIER built: its
// authenticator and its Message-Authenticator both.
bool SignedFor(const std::string& answer, uint8_t identifier) {
  const std::optional<ParsedPacket> packet = ParseRadiusPacket(answer);
  // The Message-Authenticator value must start right after the 20-byte header and its own type and
  // length bytes, that is, the attribute must come first, because the fixed offset 22 below
  // assumes it.
  if (!packet || packet->ValueOffset(attribute::kMessageAuthenticator) != kHeaderSize + 2) return false;
  const std::string request_authenticator = testing::AuthenticatorOf(identifier);
  std::string unsigned_answer = answer;
  // Rebuilds the bytes the HMAC covered: the request authenticator in place of the response
  // authenticator at bytes 4 to 19, and the Message-Authenticator value zeroed.
  unsigned_answer.replace(4, 16, request_authenticator);
  unsigned_answer.replace(22, 16, std::string(16, '\0'));
  const std::string_view whole = packet->bytes();
  // Both checks must hold. HMAC-MD5 with the shared secret over the rebuilt packet must equal the
  // Message-Authenticator that was sent. MD5 over code, identifier and length, the request
  // authenticator, the attributes as sent and the secret must equal the response authenticator.
  return View(HmacMd5(testing::kSecret, {unsigned_answer})) == answer.substr(22, 16) &&
         View(Md5({whole.substr(0, 4), request_authenticator, whole.substr(20), testing::kSecret})) ==
             packet->authenticator();
}

std::vector<std::string> ProxyStatesOf(const std::string& answer) {
  std::vector<std::string> states;
  // An answer that does not parse yields no states, so the comparison in the test fails instead of
  // crashing.
  if (const std::optional<ParsedPacket> packet = ParseRadiusPacket(answer))
    for (std::string_view state : packet->FindAll(attribute::kProxyState)) states.emplace_back(state);
  return states;
}

TEST(AnswerRulesTest, EveryAnswerCarriesTheRequestsProxyStatesInOrderAndSigned) {
  StagedDaemon daemon;
  // Turns the challenge on, so alice's right password gets an Access-Challenge rather than an
  // accept.
  daemon.Configure("EnableChallenge = 0", "EnableChallenge = 1");
  ASSERT_TRUE(daemon.Start());
  RawRadiusClient client(daemon.port(), testing::kSecret);
  const struct {
    const char* what;
    std::vector<RadiusAttribute> attributes;
    uint8_t code;
  } cases[] = {
      {"accept", {{attribute::kUserName, "bob"}, Password("bob-password", 1)}, radius_code::kAccessAccept},
      {"reject", {{attribute::kUserName, "bob"}, Password("wrong", 2)}, radius_code::kAccessReject},
      {"challenge", {{attribute::kUserName, "alice"}, Password("alice-secret", 3)}, radius_code::kAccessChallenge},
      {"reject without a name", {Password("x", 4)}, radius_code::kAccessReject},
      {"Status-Server", {}, radius_code::kAccessAccept},
  };
  // Each case gets the next identifier, 1 to 5, and the numbers given to Password in the table
  // match them.
  uint8_t identifier = 0;
  for (const auto& c : cases) {
    ++identifier;
    // A case without attributes goes out as Status-Server, whose expected answer is Access-Accept;
    // every other case is an Access-Request.
    const uint8_t code = c.attributes.empty() ? radius_code::kStatusServer : radius_code::kAccessRequest;
    const std::string request = Request(code, identifier, WithProxyStates(c.attributes));
    const std::string answer = client.Exchange(request, 2s);
    ASSERT_FALSE(answer.empty()) << c.what;
    EXPECT_EQ(static_cast<uint8_t>(answer[0]), c.code) << c.what;
    EXPECT_EQ(ProxyStatesOf(answer), kProxyStates) << c.what;
    EXPECT_TRUE(SignedFor(answer, identifier)) << c.what;
    // Sending the identical Access-Request again must bring back identical bytes, Proxy-States and
    // signature included; Status-Server is not resent.
    if (code == radius_code::kAccessRequest) {
      EXPECT_EQ(client.Exchange(request, 2s), answer) << c.what << ": from the cache";
    }
  }
}

TEST(AnswerRulesTest, TheRejectAtTheDeadlineCarriesTheProxyStatesToo) {
  StagedDaemon daemon;
  // With CommandTimeout = 1 the answer for sleep3000 is a reject that the log records as a missed
  // deadline, and that reject too must carry the Proxy-States and a valid signature.
  daemon.UseStandinModule();
  daemon.Configure("[AdoCfg]\n", "[AdoCfg]\nCommandTimeout = 1\n");
  ASSERT_TRUE(daemon.Start());
  RawRadiusClient client(daemon.port(), testing::kSecret);
  // SendPap returns the identifier it used, which SignedFor needs to rebuild the request
  // authenticator.
  const uint8_t identifier = client.SendPap("sleep3000", "x", WithProxyStates({}));
  const std::optional<RawRadiusClient::Answer> answer = client.Receive(3s);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->code, radius_code::kAccessReject);
  EXPECT_EQ(ProxyStatesOf(answer->bytes), kProxyStates);
  EXPECT_TRUE(SignedFor(answer->bytes, identifier));
  EXPECT_TRUE(Has(daemon.Log(), "Access-Reject for sleep3000 from 127.0.0.1: deadline missed")) << daemon.Log();
}

// An EAP-Identity response, signed as RFC 3579 wants, with alice's right password beside it.
TEST(AnswerRulesTest, AnEapMessageIsRejectedWhateverElseTheRequestHolds) {
  StagedDaemon daemon;
  // Started without Configure, so the plain request at the end expects an accept, not a challenge.
  ASSERT_TRUE(daemon.Start());
  RawRadiusClient client(daemon.port(), testing::kSecret);
  // The explicit length 10 keeps the embedded zero byte at which a C string would end.
  const std::string eap_identity("\x02\x07\x00\x0a\x01" "alice", 10);
  const std::string answer = client.Exchange(
      Request(radius_code::kAccessRequest, 1,
              {{attribute::kUserName, "alice"}, Password("alice-secret", 1), {attribute::kEapMessage, eap_identity}}),
      2s);
  ASSERT_FALSE(answer.empty());
  EXPECT_EQ(static_cast<uint8_t>(answer[0]), radius_code::kAccessReject);
  EXPECT_TRUE(SignedFor(answer, 1)) << "with a Message-Authenticator first";
  EXPECT_TRUE(Has(daemon.Log(), "Access-Reject for alice from 127.0.0.1: EAP is not served")) << daemon.Log();
  // The same user and password without EAP-Message is accepted, so the reject above came from the
  // EAP-Message alone.
  const std::string plain = client.Exchange(
      Request(radius_code::kAccessRequest, 2, {{attribute::kUserName, "alice"}, Password("alice-secret", 2)}), 2s);
  ASSERT_FALSE(plain.empty());
  EXPECT_EQ(static_cast<uint8_t>(plain[0]), radius_code::kAccessAccept);
}

}  // namespace
}  // namespace tolmara::daemon
