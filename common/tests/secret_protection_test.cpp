/*
 * Checks secret protection through a known example, round trips and edge cases. The protected form
 * is upper-case hex twice as long as the secret, and reading it back accepts either case. The
 * C-buffer forms cut long input to fit their buffers.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/secret_protection.h"

namespace tolmara {
namespace {

TEST(SecretProtectionTest, KnownSecretHasItsStoredForm) {
  // RC4 under the built-in key, worked out independently of this code.
  EXPECT_EQ(ProtectSecret(std::string("testing123")), "A2B5B400916FAE2B7970");
  EXPECT_EQ(UnprotectSecret(std::string("A2B5B400916FAE2B7970")), "testing123");
  EXPECT_EQ(UnprotectSecret(std::string("a2e47ac033eb1f471098")), "testing123") << "either case reads the same";
}

TEST(SecretProtectionTest, EveryLengthUpTo50RoundTripsAsUpperCaseHex) {
  std::string secret;
  // Each pass adds one printable character from '!' onward, so every length from 0 to 50 is tried,
  // the empty secret included.
  for (int length = 0; length <= 50; ++length) {
    const std::string stored = ProtectSecret(secret);
    EXPECT_EQ(stored.size(), 2 * secret.size());
    EXPECT_EQ(stored.find_first_not_of("0123456789ABCDEF"), std::string::npos) << stored;
    EXPECT_EQ(ProtectSecret(secret), stored) << "same secret, same text";
    EXPECT_EQ(UnprotectSecret(stored), secret);
    secret += static_cast<char>('!' + (length * 7) % 90);
  }
}

TEST(SecretProtectionTest, OversizedTextsStayInsideTheBuffers) {
  // The sanitized run proves that nothing is read or written outside a buffer.
  const std::string long_secret(400, 's');
  char stored[256] = {};
  // The 256-byte buffer holds 254 hex digits and the terminator, so only the first 127 of the 400
  // characters are protected.
  EXPECT_EQ(ProtectSecret(long_secret.c_str(), stored), 254);
  EXPECT_EQ(UnprotectSecret(std::string(stored)), std::string(127, 's'));

  const std::string long_stored = ProtectSecret(std::string(127, 'x')) + ProtectSecret(std::string(127, 'x'));
  ASSERT_GT(long_stored.size(), 300u);
  char secret[256] = {};
  // The two forms together are 508 digits. Only 300 are read, so at most 150 characters come out,
  // and the first 127 are the x's.
  UnprotectSecret(long_stored.c_str(), secret);
  EXPECT_EQ(std::string(secret).substr(0, 127), std::string(127, 'x'));
  EXPECT_LE(std::string(secret).size(), 150u) << "only the first 300 characters count";
}

TEST(SecretProtectionTest, OddLengthAndNonDigitsDecodeWithoutComplaint) {
  // Five digits decode as two characters; the odd fifth digit yields none.
  EXPECT_EQ(UnprotectSecret(std::string("A291E")).size(), 2u);
  EXPECT_NE(UnprotectSecret(std::string("ZZ78139E1CCB7D0A30BC")), "testing123");
}

TEST(SecretProtectionTest, TellsTheProtectedFormFromASecretWrittenInTheClear) {
  const struct {
    std::string stored;
    bool protected_form;
  } cases[] = {
      {ProtectSecret(std::string("testing123")), true},
      {"a2e47ac033eb1f471098", true},
      {ProtectSecret(std::string("a secret with blanks and \xE4\xB8\xAD")), true},
      {"", false},
      {"mysecret123", false},
      {"testing123", false},
      {"A291E051F1342EA6499", false},  // odd length
      {"A291E051F1342EA6499G", false},
      {"D7", false},                 // deciphers to a control character (0x01)
      {std::string(302, 'A'), false},  // longer than is ever read
  };
  // A text counts as protected only if it has even length, holds only hex digits, has at most 300
  // digits and deciphers to no control character. Each clear case here fails one of these.
  for (const auto& c : cases) EXPECT_EQ(IsProtectedForm(c.stored), c.protected_form) << c.stored;
}

}  // namespace
}  // namespace tolmara
