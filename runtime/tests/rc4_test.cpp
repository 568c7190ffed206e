/*
 * Checks RC4 against known keystream vectors at offsets 0, 240 and 4096, then that the state
 * carries over between calls and between RC4_crypt and RC4_cryptEx, that setup restarts the
 * stream, and how non-positive lengths and long keys are handled. Keystream encrypts zero bytes,
 * so its output is the raw keystream, and the call advances the state, which lets the vector test
 * skip ahead to an offset.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/vantrel.h"

namespace {

std::vector<unsigned char> Keystream(RC4State* state, int count) {
  std::vector<unsigned char> stream(count, 0);
  RC4_crypt(state, stream.data(), count);
  return stream;
}

std::vector<unsigned char> Bytes(std::initializer_list<int> values) { return {values.begin(), values.end()}; }

TEST(RC4Test, Rfc6229KeystreamVectors) {
  const struct {
    std::vector<unsigned char> key;
    int offset;
    std::vector<unsigned char> expected;
  } vectors[] = {
      {Bytes({1, 2, 3, 4, 5}), 0,
       Bytes({0xb2, 0x39, 0x63, 0x05, 0xf0, 0x3d, 0xc0, 0x27, 0xcc, 0xc3, 0x52, 0x4a, 0x0a, 0x11, 0x18, 0xa8})},
      {Bytes({1, 2, 3, 4, 5}), 240,
       Bytes({0x28, 0xcb, 0x11, 0x32, 0xc9, 0x6c, 0xe2, 0x86, 0x42, 0x1d, 0xca, 0xad, 0xb8, 0xb6, 0x9e, 0xae})},
      {Bytes({1, 2, 3, 4, 5}), 4096,
       Bytes({0xff, 0x25, 0xb5, 0x89, 0x95, 0x99, 0x67, 0x07, 0xe5, 0x1f, 0xbd, 0xf0, 0x8b, 0x34, 0xd8, 0x75})},
      {Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}), 0,
       Bytes({0x9a, 0xc7, 0xcc, 0x9a, 0x60, 0x9d, 0x1e, 0xf7, 0xb2, 0x93, 0x28, 0x99, 0xcd, 0xe4, 0x1b, 0x97})},
      {Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}), 4096,
       Bytes({0xa3, 0x6a, 0x4c, 0x30, 0x1a, 0xe8, 0xac, 0x13, 0x61, 0x0c, 0xcb, 0xc1, 0x22, 0x56, 0xca, 0xcc})},
  };
  for (const auto& v : vectors) {
    RC4State* state = RC4_new(v.key.data(), static_cast<int>(v.key.size()));
    ASSERT_NE(state, nullptr);
    // Discards the first offset bytes so that the next 16 start at that offset.
    Keystream(state, v.offset);
    EXPECT_EQ(Keystream(state, 16), v.expected) << "offset " << v.offset;
    RC4_delete(state);
  }
}

TEST(RC4Test, StreamContinuesAcrossCallsAndFunctions) {
  const char key[] = "Kd8$wq51r!Tz@Gh2";
  const std::string plain = "fifteen bytes!!";
  RC4State whole, split;
  RC4_setup(&whole, key, 16);
  RC4_setup(&split, key, 16);
  std::string all = plain;
  RC4_crypt(&whole, all.data(), 15);
  std::string first = plain.substr(0, 10), second(5, '\0');
  RC4_crypt(&split, first.data(), 10);
  RC4_cryptEx(&split, plain.data() + 10, 5, second.data());
  // Ten bytes through crypt and five through cryptEx must equal fifteen through crypt in a single
  // call.
  EXPECT_EQ(first + second, all);

  // A fresh record with the same key deciphers; cryptEx in place equals crypt.
  RC4State back;
  RC4_setup(&back, key, 16);
  // Encrypting and decrypting are the same XOR, so a fresh record with the same key turns the
  // ciphertext back.
  RC4_cryptEx(&back, all.data(), 15, all.data());
  EXPECT_EQ(all, plain);

  // Setup again restarts the keystream.
  RC4_setup(&whole, key, 16);
  std::string again = plain;
  RC4_crypt(&whole, again.data(), 15);
  // After setup the same plaintext gives the same ciphertext as the first run.
  EXPECT_EQ(again, first + second);
}

TEST(RC4Test, NonPositiveLengthsAndLongKeys) {
  RC4State state, before;
  RC4_setup(&state, "k", 1);
  std::memcpy(&before, &state, sizeof state);
  char data[4] = "abc";
  RC4_crypt(&state, data, 0);
  RC4_crypt(&state, data, -5);
  // Lengths 0 and -5 leave both the state and the data untouched.
  EXPECT_EQ(std::memcmp(&state, &before, sizeof state), 0);
  EXPECT_STREQ(data, "abc");

  RC4State zero_length;
  RC4_setup(&zero_length, "k", 0);
  // A length of 0 is treated as 1, so key "k" with length 0 yields the same state as with length
  // 1.
  EXPECT_EQ(std::memcmp(&zero_length, &before, sizeof state), 0) << "length 0 uses the first key byte";

  std::vector<unsigned char> key(300);
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<unsigned char>(i * 13 + 1);
  RC4State full, first256;
  RC4_setup(&full, key.data(), 300);
  RC4_setup(&first256, key.data(), 256);
  // Setup mixes in only 256 key bytes, so the 44 bytes past them change nothing.
  EXPECT_EQ(Keystream(&full, 64), Keystream(&first256, 64));
  RC4_delete(nullptr);
}

}  // namespace
