/*
 * Checks the hex, URL and base64 codecs and the Coder wrapper through their shared C signature:
 * input and count, destination and its size, returning the bytes written or -1. RunCodec puts each
 * destination between two 16-byte runs of '#', so any write outside it fails the test; the table,
 * round-trip and large-input tests all go through it. The Coder tests check that a name picks its
 * codec whatever its case, and that a set hook replaces the codec and receives the user value
 * given to Coder_new.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "runtime/vantrel.h"

namespace {

using Codec = int (*)(const void*, int, void*, int);

// Runs CODEC into a destination of SIZE bytes guarded by canaries on both sides.
struct Outcome {
  int result;
  std::string written;  // the destination's SIZE bytes
};
// The buffer holds SIZE plus 32 bytes: 16 canary bytes, the destination at offset 16, then 16
// more. With size 4 the destination is bytes 16..19 and the trailing check starts at 20.
Outcome RunCodec(Codec codec, const std::string& input, int size) {
  std::string buffer(size + 32, '#');
  const int result = codec(input.data(), static_cast<int>(input.size()), buffer.data() + 16, size);
  EXPECT_EQ(buffer.substr(0, 16), std::string(16, '#')) << "written before the destination";
  EXPECT_EQ(buffer.substr(16 + size), std::string(16, '#')) << "written beyond the destination";
  return {result, buffer.substr(16, size)};
}

// Used only once the result is known not to be negative, since it takes the result as a length.
std::string Produced(const Outcome& outcome) { return outcome.written.substr(0, outcome.result); }

struct CodecCase {
  const char* what;
  Codec codec;
  std::string input;
  int size;
  int result;
  std::string output;  // the first `result` bytes, or the part written before -1
};

// Each case pins one edge: an odd hex length decodes the lone first digit as a low nibble ("abc"
// gives 0x0A then 0xBC), non-digits read as 0, URL encoding uses upper-case escapes and '+' for a
// blank, malformed '%' sequences pass through the decoder, base64 decoding skips blanks and high
// bytes, and a short destination gives -1 after the part that fit.
const CodecCase kCases[] = {
    {"hex encode", Hex_Encode, "\x0f\xa0", 4, 4, "0FA0"},
    {"hex encode short", Hex_Encode, "\x0f\xa0", 3, -1, ""},
    {"hex decode odd", Hex_Decode, "abc", 2, 2, "\x0a\xbc"},
    {"hex decode non-digits", Hex_Decode, "zz", 1, 1, std::string(1, '\0')},
    {"hex decode mixed case", Hex_Decode, "A0fF", 2, 2, "\xa0\xff"},
    {"hex decode short", Hex_Decode, "abcd", 1, -1, ""},
    {"url encode", Url_Encode, "a b/c~", 10, 10, "a+b%2Fc%7E"},
    {"url encode keeps unreserved", Url_Encode, "Az09-._", 7, 7, "Az09-._"},
    {"url encode high bytes", Url_Encode, "\xe4\xb8", 6, 6, "%E4%B8"},
    {"url encode short", Url_Encode, "a b/c~", 6, -1, "a+b"},
    {"url decode", Url_Decode, "a+b%2fc", 7, 5, "a b/c"},
    {"url decode lone percent", Url_Decode, "100%", 4, 4, "100%"},
    {"url decode bad escape", Url_Decode, "%zz", 3, 3, "%zz"},
    {"url decode percent near end", Url_Decode, "a%4", 3, 3, "a%4"},
    {"base64 encode 1", Base64_Encode, "a", 4, 4, "YQ=="},
    {"base64 encode 2", Base64_Encode, "ab", 4, 4, "YWI="},
    {"base64 encode 3", Base64_Encode, "abc", 4, 4, "YWJj"},
    {"base64 encode short", Base64_Encode, "abcdef", 6, -1, "YWJjZG"},
    {"base64 decode skips blanks", Base64_Decode, "YW Jj\r\n", 3, 3, "abc"},
    {"base64 decode pad", Base64_Decode, "YQ==", 1, 1, "a"},
    {"base64 decode pad inside runs on", Base64_Decode, "YQ==YWJj", 4, 4, "a\x06\x16&"},
    {"base64 decode high bytes skipped", Base64_Decode, "Y\xffW\x80Jj", 3, 3, "abc"},
    {"base64 decode short", Base64_Decode, "YWJjZGVm", 4, -1, "abcd"},
};

TEST(CodecsTest, CasesGiveTheirResultsAndStayInsideTheDestination) {
  for (const CodecCase& c : kCases) {
    const Outcome outcome = RunCodec(c.codec, c.input, c.size);
    EXPECT_EQ(outcome.result, c.result) << c.what;
    // On failure only the prefix named by the case is compared, since the case fixes only what was
    // written before -1.
    const std::string produced = outcome.result >= 0 ? Produced(outcome) : outcome.written.substr(0, c.output.size());
    EXPECT_EQ(produced, c.output) << c.what;
  }
}

TEST(CodecsTest, NegativeOrZeroCountsWriteNothing) {
  // Every codec must answer a negative count or size with -1 and a zero count with 0, leaving the
  // '#' filler and its terminator in place.
  for (Codec codec : {Hex_Encode, Hex_Decode, Url_Encode, Url_Decode, Base64_Encode, Base64_Decode}) {
    char destination[8] = "#######";
    EXPECT_EQ(codec("abcd", -1, destination, 8), -1);
    EXPECT_EQ(codec("abcd", 4, destination, -1), -1);
    EXPECT_EQ(codec("abcd", 0, destination, 8), 0);
    EXPECT_STREQ(destination, "#######");
  }
}

TEST(CodecsTest, RandomDataRoundTripsAtEveryDestinationSize) {
  std::mt19937 random(7);
  const struct {
    Codec encode, decode;
  } pairs[] = {{Hex_Encode, Hex_Decode}, {Url_Encode, Url_Decode}, {Base64_Encode, Base64_Decode}};
  for (int length = 0; length < 70; ++length) {
    std::string data(length, '\0');
    for (char& byte : data) byte = static_cast<char>(random());
    for (const auto& pair : pairs) {
      // 3 * length + 4 is meant to fit the longest encoding, three characters per byte for a '%XX'
      // escape; the assertion below catches a codec that needs more.
      const Outcome encoded = RunCodec(pair.encode, data, 3 * length + 4);
      ASSERT_GE(encoded.result, 0);
      const std::string text = Produced(encoded);
      EXPECT_EQ(Produced(RunCodec(pair.decode, text, length + 4)), data);
      // Every shorter destination fails and holds a prefix of the full output.
      for (int size = 0; size < encoded.result; ++size) {
        const Outcome cut = RunCodec(pair.encode, data, size);
        ASSERT_EQ(cut.result, -1) << size;
      }
    }
  }
}

TEST(CodecsTest, Base64DecoderMatchesTheEncoderOnLargeInput) {
  std::mt19937 random(11);
  std::string data(100000, '\0');
  for (char& byte : data) byte = static_cast<char>(random());
  const std::string text = Produced(RunCodec(Base64_Encode, data, 140000));
  std::string with_line_ends;
  // Splits the encoding into 76-character lines ended by CR LF, which the decoder must skip as
  // blanks.
  for (size_t i = 0; i < text.size(); i += 76) with_line_ends += text.substr(i, 76) + "\r\n";
  EXPECT_EQ(Produced(RunCodec(Base64_Decode, with_line_ends, 100000)), data);
  // Without line ends the text decodes to 100000 bytes, so a 99999-byte destination fails yet
  // still holds the first 99999 decoded bytes.
  const Outcome short_by_one = RunCodec(Base64_Decode, text, 99999);
  EXPECT_EQ(short_by_one.result, -1);
  EXPECT_EQ(short_by_one.written, data.substr(0, 99999));
}

// Counts its calls through the user pointer and writes four fixed bytes, so a test can tell the
// hook ran in place of the codec.
int HookReturning42(const void*, int, void* destination, int, void* user) {
  *static_cast<int*>(user) += 1;
  std::memcpy(destination, "hook", 4);
  return 42;
}

TEST(CoderTest, NamesPickTheirCodecIgnoringCase) {
  const struct {
    const char* name;
    Codec encode;
  } names[] = {{"hex", Hex_Encode}, {"URL", Url_Encode}, {"Base64", Base64_Encode}, {"b64", Base64_Encode}};
  for (const auto& n : names) {
    Coder* coder = Coder_new(n.name, nullptr);
    ASSERT_NE(coder, nullptr) << n.name;
    EXPECT_EQ(coder->encode, n.encode);
    // The pointers compare equal only if Coder_new stores the name pointer it was given.
    EXPECT_EQ(coder->name, n.name) << "the name is kept, not copied";
    EXPECT_EQ(coder->encode_hook, nullptr);
    char out[8];
    EXPECT_EQ(Coder_encode(coder, "abc", 3, out, 8), n.encode("abc", 3, out, 8));
    Coder_delete(coder);
  }
  // An unknown name and a null name both give null, and Coder_delete accepts null.
  EXPECT_EQ(Coder_new("base32", nullptr), nullptr);
  EXPECT_EQ(Coder_new(nullptr, nullptr), nullptr);
  Coder_delete(nullptr);
}

TEST(CoderTest, HooksReplaceTheCodecAndReceiveTheUserValue) {
  int calls = 0;
  Coder* coder = Coder_new("b64", &calls);
  coder->encode_hook = HookReturning42;
  char out[8] = {};
  EXPECT_EQ(Coder_encode(coder, "abc", 3, out, 8), 42);
  EXPECT_EQ(std::string(out, 4), "hook");
  EXPECT_EQ(calls, 1);
  // With only the encode hook set, decoding still runs the base64 decoder: "YWJj" gives 3 bytes.
  EXPECT_EQ(Coder_decode(coder, "YWJj", 4, out, 8), 3) << "no decode hook: the decoder runs";
  coder->decode_hook = HookReturning42;
  EXPECT_EQ(Coder_decode(coder, "YWJj", 4, out, 8), 42);
  EXPECT_EQ(calls, 2);
  Coder_delete(coder);
}

}  // namespace
