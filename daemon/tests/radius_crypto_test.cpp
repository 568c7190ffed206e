#include <gtest/gtest.h>

#include "daemon/radius_crypto.h"
#include "daemon/radius_packet.h"

namespace tolmara::daemon {
namespace {

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char c : bytes) text += {digits[c >> 4], digits[c & 15]};
  return text;
}

TEST(RadiusCryptoTest, HmacMd5MatchesRfc2104) {
  EXPECT_EQ(Hex(HmacMd5(std::string(16, '\x0b'), "Hi There")), "9294727a3638bb1c13f48ef8158bfc9d");
  EXPECT_EQ(Hex(HmacMd5("Jefe", "what do ya want for nothing?")), "750c783e6ab0b503eaa86e310a5db738");
}

TEST(RadiusCryptoTest, HiddenPasswordsRevealAtEveryLength) {
  Authenticator authenticator{};
  for (size_t n = 0; n < authenticator.size(); ++n) authenticator[n] = static_cast<uint8_t>(n * 37 + 1);
  std::string password;
  for (int length = 0; length <= 40; ++length) {
    const std::string hidden = HideUserPassword(password, authenticator, "testing123");
    EXPECT_EQ(hidden.size() % 16, 0u);
    if (!password.empty()) {
      EXPECT_NE(hidden.substr(0, password.size()), password);
    }
    EXPECT_EQ(RevealUserPassword(hidden, authenticator, "testing123"), password) << length;
    EXPECT_NE(RevealUserPassword(hidden, authenticator, "other"), password);
    password += static_cast<char>('a' + length % 26);
  }
}

TEST(RadiusCryptoTest, ChapResponseIsMd5OfIdentifierPasswordAndChallenge) {
  const std::string challenge = "0123456789abcdef";
  const std::string response = std::string(1, '\x07') + Md5(std::string(1, '\x07') + "alice-secret" + challenge);
  EXPECT_TRUE(ChapResponseMatches(response, challenge, "alice-secret"));
  EXPECT_FALSE(ChapResponseMatches(response, challenge, "alice-secreT"));
  EXPECT_FALSE(ChapResponseMatches(response.substr(1), challenge, "alice-secret"));
}

TEST(RadiusPacketTest, MalformedDatagramsAreRefused) {
  RadiusPacket packet;
  packet.code = radius_code::kAccessRequest;
  packet.identifier = 9;
  packet.attributes = {{attribute::kUserName, "alice"}};
  const std::string good = SerialiseRadiusPacket(packet);
  ASSERT_TRUE(ParseRadiusPacket(good));
  EXPECT_EQ(*ParseRadiusPacket(good + "padding")->Find(attribute::kUserName), "alice");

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

}  // namespace
}  // namespace tolmara::daemon
