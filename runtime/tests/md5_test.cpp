/*
 * Checks the MD5 functions against known digests, against the md5sum tool on random data whose
 * lengths sit around the 64-byte block and the 56-byte padding limit, and across updates split
 * into pieces of many sizes. Hex renders each digest through MD5_BinResultConvert, so every
 * comparison also exercises that conversion. Further tests cover the reverse conversion, MD5_File
 * on a missing path, and the little-endian Encode and Decode helpers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "runtime/vantrel.h"
#include "testsupport/test_support.h"

namespace {

using tolmara::testing::TempDir;
using tolmara::testing::WriteFile;

std::string Hex(const unsigned char digest[16]) {
  // Room for 32 hex digits and the terminator snprintf writes after the last pair.
  char text[33];
  EXPECT_EQ(MD5_BinResultConvert(digest, text), 32);
  return text;
}

std::string DigestOf(const std::string& data) {
  unsigned char digest[16];
  MD5_Bytes(data.data(), static_cast<unsigned>(data.size()), digest);
  return Hex(digest);
}

// coreutils' md5sum, an implementation independent of this library.
std::string Md5sum(const std::string& path) {
  FILE* pipe = ::popen(("md5sum '" + path + "'").c_str(), "r");
  char text[33] = {};
  if (pipe != nullptr) {
    // A short read, as when the tool fails, leaves an empty string, which no digest matches.
    if (std::fread(text, 1, 32, pipe) != 32) text[0] = '\0';
    ::pclose(pipe);
  }
  return text;
}

TEST(MD5Test, Rfc1321TestSuite) {
  const std::pair<const char*, const char*> suite[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [text, expected] : suite) {
    unsigned char digest[16];
    MD5_String(text, digest);
    EXPECT_EQ(Hex(digest), expected) << text;
  }
}

TEST(MD5Test, AgreesWithMd5sumOnPaddingBoundariesAndRandomData) {
  TempDir dir;
  std::mt19937 random(3);
  // 55, 56 and 57 straddle the length at which the bit count no longer fits in the last block; 63,
  // 64 and 65 straddle a block edge, and 119 and 120 repeat the padding limit one block later.
  for (int length : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 128, 1000, 4096, 100000}) {
    std::string data(length, '\0');
    for (char& byte : data) byte = static_cast<char>(random());
    const std::string path = dir.File("data");
    WriteFile(path, data);
    const std::string expected = Md5sum(path);
    EXPECT_EQ(DigestOf(data), expected) << length;
    unsigned char digest[16] = {};
    EXPECT_EQ(MD5_File(path.c_str(), digest), 1);
    EXPECT_EQ(Hex(digest), expected) << length;
  }
}

TEST(MD5Test, PiecesGiveTheSameDigestAndFinalZeroesTheContext) {
  std::string data(1000, 'x');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31);
  for (unsigned piece : {1u, 7u, 63u, 64u, 65u, 333u}) {
    MD5Context context;
    MD5_init(&context);
    for (size_t offset = 0; offset < data.size(); offset += piece)
      MD5_update(&context, data.data() + offset, static_cast<unsigned>(std::min<size_t>(piece, data.size() - offset)));
    unsigned char digest[16];
    MD5_final(&context, digest);
    EXPECT_EQ(Hex(digest), DigestOf(data)) << piece;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&context);
    // MD5_final must leave every byte of the context zero.
    EXPECT_EQ(std::count(bytes, bytes + sizeof context, 0), static_cast<long>(sizeof context));
  }
}

TEST(MD5Test, MissingFileLeavesTheDigestAlone) {
  unsigned char digest[16];
  std::fill(digest, digest + 16, 0xAB);
  EXPECT_EQ(MD5_File("/nonexistent/file", digest), 0);
  EXPECT_EQ(std::count(digest, digest + 16, 0xAB), 16);
}

TEST(MD5Test, TextConvertsBackToTheDigest) {
  unsigned char expected[16], digest[16];
  MD5_String("abc", expected);
  EXPECT_EQ(MD5_StrResultConvert("900150983CD24FB0D6963F7D28E17F72", digest), 16);
  EXPECT_EQ(std::memcmp(digest, expected, 16), 0);
  EXPECT_EQ(MD5_StrResultConvert("900150983cd24fb0d6963f7d28e17f72", digest), 16);
  EXPECT_EQ(std::memcmp(digest, expected, 16), 0);
  unsigned char partial[16] = {};
  // Ten digits fill five bytes, and the terminator then ends the conversion.
  EXPECT_EQ(MD5_StrResultConvert("900150983c", partial), 5);
  EXPECT_EQ(std::memcmp(partial, expected, 5), 0);
  // Blanks before a field are skipped, "5" alone makes the third byte, and 'x' ends the conversion
  // at 3.
  EXPECT_EQ(MD5_StrResultConvert("90 01 5x", partial), 3);
  EXPECT_EQ(MD5_StrResultConvert("", partial), -1);
  const std::string long_text(200, 'f');
  unsigned char guarded[17];
  guarded[16] = 0x5A;
  // Conversion stops after 16 bytes although 184 more digits follow.
  EXPECT_EQ(MD5_StrResultConvert(long_text.c_str(), guarded), 16);
  EXPECT_EQ(guarded[16], 0x5A) << "nothing written beyond 16 bytes";
}

TEST(MD5Test, EncodeAndDecodeAreLittleEndian) {
  const uint32_t words[2] = {0x04030201, 0xddccbbaa};
  unsigned char bytes[8];
  // Encode's count is in bytes: 8 bytes for two words.
  Encode(bytes, words, 8);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 8), "\x01\x02\x03\x04\xaa\xbb\xcc\xdd");
  uint32_t back[2];
  Decode(back, bytes, 8);
  EXPECT_EQ(back[0], words[0]);
  EXPECT_EQ(back[1], words[1]);
}

}  // namespace
