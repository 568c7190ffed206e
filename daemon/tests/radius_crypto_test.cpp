/*
 * Checks the daemon's RADIUS crypto helpers and packet parser against fixed values and round
 * trips. HMAC-MD5 is compared with known test vectors; hidden passwords must reveal to the
 * original at each length, but not under another secret. CHAP responses, ConstantTimeEqual and a
 * signed reject are checked byte for byte. ParseRadiusPacket must refuse malformed datagrams,
 * ignore trailing bytes, count repeated attribute types and report where a type first appears. Hex
 * turns bytes into lowercase text so that mismatches print readably.
 */
#include <gtest/gtest.h>

#include <optional>

#include "daemon/radius_crypto.h"
#include "daemon/radius_packet.h"

namespace tolmara::daemon {
namespace {

std::string Hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  // Two digits per byte, high half first; for example, byte 0x9f gives "9f".
  for (unsigned char c : bytes) text += {digits[c >> 4], digits[c & 15]};
  return text;
}

TEST(RadiusCryptoTest, HmacMd5MatchesRfc2104) {
  EXPECT_EQ(Hex(View(HmacMd5(std::string(16, '\x0b'), {"Hi There"}))), "9294727a3638bb1c13f48ef8158bfc9d");
  // The message comes in two pieces, and the expected digest is that of their concatenation.
  EXPECT_EQ(Hex(View(HmacMd5("Jefe", {"what do ya ", "want for nothing?"}))), "750c783e6ab0b503eaa86e310a5db738");
  // RFC 2104's key longer than a block is hashed first (RFC 2202 test case 6).
  EXPECT_EQ(Hex(View(HmacMd5(std::string(80, '\xaa'), {"Test Using Larger Than Block-Size Key - Hash Key First"}))),
            "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd");
}

TEST(RadiusCryptoTest, HiddenPasswordsRevealAtEveryLength) {
  std::string authenticator(16, '\0');
  // Byte n is n * 37 + 1, a fixed authenticator whose 16 bytes all differ.
  for (size_t n = 0; n < authenticator.size(); ++n) authenticator[n] = static_cast<char>(n * 37 + 1);
  std::string password;
  // Lengths 0 to 40 cover the empty password, exact multiples of 16 (16 and 32) and the lengths on
  // either side of them.
  for (int length = 0; length <= 40; ++length) {
    const std::string hidden = HideUserPassword(password, authenticator, "testing123");
    // Hidden values are padded to whole 16-byte blocks; for example, a 17-character password hides
    // as 32 bytes.
    EXPECT_EQ(hidden.size() % 16, 0u);
    if (!password.empty()) {
      // The hidden prefix must not equal the password, so it is not sent in the clear.
      EXPECT_NE(hidden.substr(0, password.size()), password);
    }
    EXPECT_EQ(RevealUserPassword(hidden, authenticator, "testing123"), password) << length;
    EXPECT_NE(RevealUserPassword(hidden, authenticator, "other"), password);
    password += static_cast<char>('a' + length % 26);
  }
}

TEST(RadiusCryptoTest, ChapResponseIsMd5OfIdentifierPasswordAndChallenge) {
  const std::string challenge = "0123456789abcdef";
  // The response is the CHAP identifier byte 7 followed by the MD5 of that byte, the password and
  // the challenge.
  const std::string response = std::string(1, '\x07') + std::string(View(Md5({"\x07", "alice-secret", challenge})));
  EXPECT_TRUE(ChapResponseMatches(response, challenge, "alice-secret"));
  EXPECT_FALSE(ChapResponseMatches(response, challenge, "alice-secreT"));
  // Without its leading identifier byte, the response is refused.
  EXPECT_FALSE(ChapResponseMatches(response.substr(1), challenge, "alice-secret"));
  EXPECT_FALSE(ChapResponseMatches(response, challenge, "")) << "an empty password is no wildcard";
}

TEST(RadiusCryptoTest, ConstantTimeEqualIsPlainEquality) {
  const struct {
    std::string a, b;
    bool equal;
  } cases[] = {{"", "", true},          {"abc", "abc", true},  {"abc", "abd", false}, {"abc", "ab", false},
               {"", "a", false},        {std::string("a\0b", 3), std::string("a\0c", 3), false},
               {std::string(16, '\xff'), std::string(16, '\xff'), true}};
  for (const auto& c : cases) EXPECT_EQ(ConstantTimeEqual(c.a, c.b), c.equal) << Hex(c.a) << " " << Hex(c.b);
}

// An answer always opens with Message-Authenticator, which radclient and RFC 3579 check.
TEST(RadiusCryptoTest, AnswersCarryAValidMessageAuthenticatorFirst) {
  RadiusPacket reject;
  reject.code = radius_code::kAccessReject;
  reject.identifier = 42;
  reject.attributes = {{attribute::kReplyMessage, "no"}};
  const std::string request_authenticator = "0123456789abcdef";
  const std::string answer = SignResponse(reject, request_authenticator, "testing123");
  const std::optional<ParsedPacket> parsed = ParseRadiusPacket(answer);
  ASSERT_TRUE(parsed);
  // The value starts right after the 20-byte header and the attribute's own type and length bytes,
  // so Message-Authenticator is the first attribute.
  EXPECT_EQ(parsed->ValueOffset(attribute::kMessageAuthenticator), kHeaderSize + 2);
  EXPECT_EQ(*parsed->Find(attribute::kReplyMessage), "no");
  // The signature covers the request's authenticator in place of the response's.
  std::string signed_over = answer;
  // Bytes 4 to 19 hold the authenticator; bytes 22 to 37 hold the Message-Authenticator value,
  // zeroed for the HMAC.
  signed_over.replace(4, 16, request_authenticator);
  signed_over.replace(22, 16, std::string(16, '\0'));
  EXPECT_EQ(parsed->Find(attribute::kMessageAuthenticator).value(), View(HmacMd5("testing123", {signed_over})));
  std::string unsigned_answer = answer;
  unsigned_answer.replace(4, 16, request_authenticator);
  // The response authenticator is the MD5 of the answer with the request authenticator put back,
  // followed by the secret. It is taken after the Message-Authenticator is filled in, which is why
  // that value is kept here.
  EXPECT_EQ(parsed->authenticator(), View(Md5({unsigned_answer, "testing123"})));
}

TEST(RadiusPacketTest, MalformedDatagramsAreRefused) {
  RadiusPacket packet;
  packet.code = radius_code::kAccessRequest;
  packet.identifier = 9;
  packet.attributes = {{attribute::kUserName, "alice"}};
  const std::string good = SerialiseRadiusPacket(packet);
  ASSERT_TRUE(ParseRadiusPacket(good));
  // Bytes beyond the length field are ignored, and bytes() holds only the part the length field
  // covers.
  const std::string padded = good + "padding";
  EXPECT_EQ(*ParseRadiusPacket(padded)->Find(attribute::kUserName), "alice");
  EXPECT_EQ(ParseRadiusPacket(padded)->bytes().size(), good.size());

  const struct {
    const char* what;
    std::string datagram;
  } bad[] = {
      {"short", good.substr(0, 19)},
      {"length beyond the datagram", good.substr(0, good.size() - 1)},
      {"attribute past the end", good.substr(0, 3) + std::string(1, static_cast<char>(good.size())) +
                                     good.substr(4, 16) + "\x01\x09" + "alice"},
      {"attribute of length 0", good.substr(0, 20) + std::string("\x01\x00", 2) + "alice"},
  };
  for (const auto& b : bad) EXPECT_FALSE(ParseRadiusPacket(b.datagram)) << b.what;
}

TEST(RadiusPacketTest, ParsingCountsEachTypeAndRemembersWhereItFirstStands) {
  RadiusPacket packet;
  packet.code = radius_code::kAccessRequest;
  packet.attributes = {{attribute::kUserName, "a"}, {attribute::kMessageAuthenticator, std::string(16, 'x')},
                       {attribute::kMessageAuthenticator, "y"}};
  const std::string bytes = SerialiseRadiusPacket(packet);
  const std::optional<ParsedPacket> parsed = ParseRadiusPacket(bytes);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->Count(attribute::kMessageAuthenticator), 2);
  EXPECT_EQ(parsed->Count(attribute::kUserPassword), 0);
  // The offset comes after the header, the 3-byte User-Name "a" attribute and the second
  // attribute's own 2 header bytes.
  EXPECT_EQ(parsed->ValueOffset(attribute::kMessageAuthenticator), kHeaderSize + 3 + 2);
  // An absent type reports offset 0, which no value can have, since every value comes after the
  // header.
  EXPECT_EQ(parsed->ValueOffset(attribute::kUserPassword), 0u);
  EXPECT_EQ(*parsed->Find(attribute::kMessageAuthenticator), std::string(16, 'x'));
}

}  // namespace
}  // namespace tolmara::daemon
