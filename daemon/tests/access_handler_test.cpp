// The access handler's steps on a stand-in module that counts its calls.
#include <gtest/gtest.h>

#include <optional>

#include <cstring>
#include <atomic>
#include <thread>
#include <vector>

#include "daemon/access_handler.h"
#include "daemon/radius_crypto.h"
#include "radius_requests.h"

namespace tolmara::daemon {
namespace {

std::atomic<int> module_calls{0};  // the stub is called from several threads at once

// Gives "alice-secret" for alice, an empty value for carol and -1 for any other user, returning
// the value's length and counting every call.
int StubLookup(mod_handle, const char* user, char* buffer, int size) {
  ++module_calls;
  const char* value = std::strcmp(user, "alice") == 0 ? "alice-secret" : std::strcmp(user, "carol") == 0 ? "" : nullptr;
  if (value == nullptr) return -1;
  std::strncpy(buffer, value, size - 1);
  return static_cast<int>(std::strlen(value));
}
// Succeeds only when the looked-up value equals PASSWORD, so an unknown user always fails.
int StubAuth(mod_handle handle, const char* user, const char* password) {
  char stored[256] = {};
  return StubLookup(handle, user, stored, sizeof stored) >= 0 && std::strcmp(stored, password) == 0 ? 0 : -1;
}
const char* StubError() { return "stub error"; }
const Peer kPeer{IpAddress::FromV4(0x7F000001), 40000};
// Every lookup slot points at StubLookup, so each answers alike and every call is counted in
// module_calls.
const mod_desc kStubModule = {"stub", nullptr, StubLookup, StubAuth, StubLookup, StubLookup, StubLookup,
                              StubLookup, StubLookup, StubLookup, nullptr, StubError};


using testing::AuthenticatorOf;
using testing::kSecret;
using testing::Password;
using testing::Request;

class AccessHandlerTest : public ::testing::Test {
 protected:
  AccessHandlerTest() {
    settings_.shared_secret = kSecret;
    // The counter is global, so each test starts it again from zero.
    module_calls = 0;
  }
  // The answer's code, or 0 when the request was dropped.
  int CodeOf(const std::string& request, const Peer& peer = kPeer) {
    const std::string answer = handler_.Handle(request, peer);
    return answer.empty() ? 0 : static_cast<uint8_t>(answer[0]);
  }

  DaemonSettings settings_;
  // The guards hold the duplicate cache and the signed-clients memory, so what one request leaves
  // there affects later ones in the same test.
  RequestGuards guards_{ClientList::Everyone()};
  ChallengeStore challenges_;
  // Tests change settings_ after this handler is built and expect the change to apply, so the
  // handler reads the settings on each request.
  AccessHandler handler_{settings_, kStubModule, nullptr, guards_, challenges_};
};

constexpr int kAccept = radius_code::kAccessAccept, kReject = radius_code::kAccessReject, kDropped = 0;

TEST_F(AccessHandlerTest, AttributesThatBreakTheRulesAreDropped) {
  const RadiusAttribute alice{attribute::kUserName, "alice"};
  // Password pads to 16-byte blocks: alice-secret (12 bytes) gives 16, so the 15- and 17-byte
  // values break the block length. 130 bytes pad to 144 and are dropped, while 128 pass the length
  // check and are rejected as a wrong password.
  const struct {
    const char* what;
    std::vector<RadiusAttribute> attributes;
    int code;
  } cases[] = {
      {"right password", {alice, Password("alice-secret", 1)}, kAccept},
      {"wrong password", {alice, Password("alice-secreT", 1)}, kReject},
      {"NUL in User-Name", {{attribute::kUserName, std::string("alice\0evil", 10)}, Password("alice-secret", 1)}, kDropped},
      {"NUL inside the password", {alice, Password(std::string("alice-secret\0junk", 17), 1)}, kDropped},
      {"empty User-Name", {{attribute::kUserName, ""}, Password("alice-secret", 1)}, kDropped},
      {"two User-Names", {alice, alice, Password("alice-secret", 1)}, kDropped},
      {"User-Password of 15 bytes", {alice, {attribute::kUserPassword, Password("alice-secret", 1).value.substr(0, 15)}}, kDropped},
      {"User-Password of 17 bytes", {alice, {attribute::kUserPassword, Password("alice-secret", 1).value + "x"}}, kDropped},
      {"User-Password of 144 bytes", {alice, Password(std::string(130, 'p'), 1)}, kDropped},
      {"User-Password of 128 bytes", {alice, Password(std::string(128, 'p'), 1)}, kReject},
      {"password and CHAP", {alice, Password("alice-secret", 1), {attribute::kChapPassword, std::string(17, 'c')}}, kDropped},
      {"CHAP-Password of 16 bytes", {alice, {attribute::kChapPassword, std::string(16, 'c')}}, kDropped},
      {"empty password", {{attribute::kUserName, "carol"}, Password("", 1)}, kReject},
      {"no User-Name", {Password("alice-secret", 1)}, kReject},
  };
  uint16_t port = 1000;  // each case from its own port, so none is taken for a retransmission
  for (const auto& c : cases)
    EXPECT_EQ(CodeOf(Request(radius_code::kAccessRequest, 1, c.attributes), Peer{kPeer.address, ++port}), c.code) << c.what;
}

// Signed, it is still refused: EAP is not served.
TEST_F(AccessHandlerTest, AnEapMessageWithoutMessageAuthenticatorIsDroppedWhateverTheSettings) {
  // Even with signatures never required, the unsigned EAP request gets no answer.
  settings_.require_message_authenticator = SignatureRule::kNever;
  const std::vector<RadiusAttribute> attributes = {{attribute::kUserName, "alice"}, Password("alice-secret", 4),
                                                   {attribute::kEapMessage, std::string("\x02\x01\x00\x05\x01", 5)}};
  EXPECT_EQ(CodeOf(Request(radius_code::kAccessRequest, 4, attributes, false)), kDropped);
  // From another port, so the signed request is not taken for a retransmission of the one before.
  EXPECT_EQ(CodeOf(Request(radius_code::kAccessRequest, 4, attributes), Peer{kPeer.address, 999}), kReject);
}

TEST_F(AccessHandlerTest, ChapNeverAcceptsAnEmptyStoredPassword) {
  settings_.auth_method = AuthMethod::kChap;
  // Carol's stored password is empty, and a response computed from that empty password must still
  // be rejected; alice's, computed the same way from hers, is accepted.
  const std::string empty_response = std::string(1, '\x05') + std::string(View(Md5({"\x05", "", AuthenticatorOf(2)})));
  EXPECT_EQ(CodeOf(Request(radius_code::kAccessRequest, 2,
                           {{attribute::kUserName, "carol"}, {attribute::kChapPassword, empty_response}})),
            kReject);
  const std::string response = std::string(1, '\x05') + std::string(View(Md5({"\x05", "alice-secret", AuthenticatorOf(3)})));
  EXPECT_EQ(CodeOf(Request(radius_code::kAccessRequest, 3,
                           {{attribute::kUserName, "alice"}, {attribute::kChapPassword, response}})),
            kAccept);
}

TEST_F(AccessHandlerTest, MessageAuthenticatorRules) {
  const std::vector<RadiusAttribute> alice{{attribute::kUserName, "alice"}, Password("alice-secret", 4)};
  std::string two = Request(radius_code::kAccessRequest, 4, alice);
  // The 20 bytes are the header; the 18 after them are the signature attribute, 2 header bytes and
  // a 16-byte value.
  two = two.substr(0, 20) + two.substr(20, 18) + two.substr(20);  // the signature twice
  // Byte 3 is the low byte of the length, which is enough while these requests stay under 256
  // bytes.
  two[3] = static_cast<char>(two.size());
  std::string short_one = Request(radius_code::kAccessRequest, 4, alice, false);
  short_one += std::string("\x50\x11", 2) + std::string(15, '\0');
  short_one[3] = static_cast<char>(short_one.size());
  std::string wrong = Request(radius_code::kAccessRequest, 4, alice);
  // Byte 30 lies inside the signature's 16-byte value, which spans bytes 22 to 37.
  wrong[30] ^= 1;
  EXPECT_EQ(CodeOf(two), kDropped);
  EXPECT_EQ(CodeOf(short_one), kDropped);
  EXPECT_EQ(CodeOf(wrong), kDropped);
  // All three malformed or wrong signatures are counted under the same reason.
  EXPECT_EQ(guards_.drops.Get(DropReason::kBadMessageAuthenticator), 3u);

  // auto: unsigned requests are fine until this client has signed one.
  const Peer other{IpAddress::FromV4(0x7F000002), 40000};
  EXPECT_EQ(CodeOf(Request(radius_code::kAccessRequest, 5, {{attribute::kUserName, "alice"}, Password("alice-secret", 5)}, false)), kAccept);
  EXPECT_EQ(CodeOf(Request(radius_code::kAccessRequest, 6, {{attribute::kUserName, "alice"}, Password("alice-secret", 6)})), kAccept);
  EXPECT_EQ(CodeOf(Request(radius_code::kAccessRequest, 7, {{attribute::kUserName, "alice"}, Password("alice-secret", 7)}, false)), kDropped);
  EXPECT_EQ(CodeOf(Request(radius_code::kAccessRequest, 7, {{attribute::kUserName, "alice"}, Password("alice-secret", 7)}, false), other), kAccept);

  settings_.require_message_authenticator = SignatureRule::kAlways;
  // Always drops an unsigned request even from a client that never signed.
  EXPECT_EQ(CodeOf(Request(radius_code::kAccessRequest, 8, {{attribute::kUserName, "alice"}, Password("alice-secret", 8)}, false), other), kDropped);
  settings_.require_message_authenticator = SignatureRule::kNever;
  // Never accepts an unsigned request even from a client remembered as signing.
  EXPECT_EQ(CodeOf(Request(radius_code::kAccessRequest, 9, {{attribute::kUserName, "alice"}, Password("alice-secret", 9)}, false)), kAccept);
}

TEST_F(AccessHandlerTest, StatusServerIsAnsweredOnlyWhenSigned) {
  EXPECT_EQ(CodeOf(Request(radius_code::kStatusServer, 10, {})), kAccept);
  EXPECT_EQ(CodeOf(Request(radius_code::kStatusServer, 11, {}, false)), kDropped);
  // Status-Server is answered without any call to the module.
  EXPECT_EQ(module_calls, 0);
}

// The stand-in's challenge password for alice is her password again.
TEST_F(AccessHandlerTest, AChallengeIsSignedFirstLikeEveryAnswerAndItsStateMayStandOnce) {
  settings_.enable_challenge = true;
  const std::string first = handler_.Handle(
      Request(radius_code::kAccessRequest, 20, {{attribute::kUserName, "alice"}, Password("alice-secret", 20)}, false),
      kPeer);
  // The unsigned first request gets a Challenge whose first attribute is the signature, its value
  // right after the 2-byte attribute header.
  const std::optional<ParsedPacket> challenge = ParseRadiusPacket(first);
  ASSERT_TRUE(challenge);
  EXPECT_EQ(challenge->code(), radius_code::kAccessChallenge);
  EXPECT_EQ(challenge->ValueOffset(attribute::kMessageAuthenticator), kHeaderSize + 2);
  const std::string state(*challenge->Find(attribute::kState));

  const RadiusAttribute state_attribute{attribute::kState, state};
  // Two copies of the State attribute make the request dropped; a single copy is accepted.
  EXPECT_EQ(CodeOf(Request(radius_code::kAccessRequest, 21,
                           {{attribute::kUserName, "alice"}, Password("alice-secret", 21), state_attribute,
                            state_attribute},
                           false)),
            kDropped);
  EXPECT_EQ(CodeOf(Request(radius_code::kAccessRequest, 22,
                           {{attribute::kUserName, "alice"}, Password("alice-secret", 22), state_attribute}, false)),
            kAccept);
}

TEST_F(AccessHandlerTest, ClientsOutsideTheListAreDroppedAndCounted) {
  RequestGuards guards(ClientList::Only({*AddressRange::Parse("10.0.0.0/8"), *AddressRange::Parse("2001:db8::/32")}));
  AccessHandler handler(settings_, kStubModule, nullptr, guards, challenges_);
  const std::string request = Request(radius_code::kAccessRequest, 12, {{attribute::kUserName, "alice"}, Password("alice-secret", 12)});
  EXPECT_TRUE(handler.Handle(request, kPeer).empty());
  EXPECT_TRUE(handler.Handle(request, Peer{IpAddress::FromV4(0x0B000001), 1}).empty());
  EXPECT_TRUE(handler.Handle(request, Peer{*IpAddress::Parse("2001:db9::1"), 1}).empty());
  EXPECT_FALSE(handler.Handle(request, Peer{IpAddress::FromV4(0x0A000001), 1}).empty());
  EXPECT_FALSE(handler.Handle(request, Peer{*IpAddress::Parse("2001:db8::1"), 1}).empty());
  EXPECT_EQ(guards.drops.Get(DropReason::kUnknownClient), 3u);
  EXPECT_EQ(guards.drops.Summary(), "unknown client 3");
}

TEST_F(AccessHandlerTest, ARetransmissionGetsTheSameAnswerWithoutTheModule) {
  const std::string request = Request(radius_code::kAccessRequest, 13, {{attribute::kUserName, "alice"}, Password("alice-secret", 13)});
  const std::string first = handler_.Handle(request, kPeer);
  const int calls = module_calls;
  EXPECT_GT(calls, 0);
  // The same request from the same address and port gets the stored answer and the module is not
  // called again.
  EXPECT_EQ(handler_.Handle(request, kPeer), first);
  EXPECT_EQ(module_calls, calls);
  EXPECT_FALSE(handler_.Handle(request, Peer{kPeer.address, 40001}).empty()) << "another port is another request";
  EXPECT_GT(module_calls, calls);
}

// Worker threads each have a handler of their own and share the guards.
TEST_F(AccessHandlerTest, HandlersOnSeveralThreadsShareTheGuards) {
  std::vector<std::thread> workers;
  std::atomic<int> right{0};
  for (int worker = 0; worker < 4; ++worker)
    workers.emplace_back([&, worker] {
      // Each thread builds its own handler, while guards_, settings_ and challenges_ are shared
      // among all four.
      AccessHandler handler(settings_, kStubModule, nullptr, guards_, challenges_);
      for (int n = 0; n < 200; ++n) {
        const uint8_t id = static_cast<uint8_t>(n);
        // Signed when n % 3 == 0: 0, 3 and so on up to 198, which makes 67 values of n per worker.
        const bool good = n % 2 == 0;
        const std::string answer = handler.Handle(
            Request(radius_code::kAccessRequest, id,
                    {{attribute::kUserName, "alice"}, Password(good ? "alice-secret" : "wrong", id)}, n % 3 == 0),
            Peer{IpAddress::FromV4(0x0A000000u + static_cast<uint32_t>(worker)), static_cast<uint16_t>(1000 + n)});
        // Good requests must be accepted and bad ones rejected; a dropped request counts as
        // neither.
        if (!answer.empty() && answer[0] == (good ? kAccept : kReject)) ++right;
      }
    });
  for (std::thread& worker : workers) worker.join();
  // Each worker's client signs its first request, so only its 67 signed ones (n % 3 == 0) are answered.
  EXPECT_EQ(right.load(), 4 * 67);
}

}  // namespace
}  // namespace tolmara::daemon
