// Hexadecimal: upper-case digits out, either case in, any other character reads as 0.
#include "runtime/hex_digits.h"
#include "runtime/vantrel.h"

namespace {

using tolmara::runtime::kUpperHexDigits;

// Any character that is no digit reads as 0; none is rejected.
unsigned char DigitValue(unsigned char c) {
  const int value = tolmara::runtime::HexDigitValue(c);
  return static_cast<unsigned char>(value < 0 ? 0 : value);
}

}  // namespace

extern "C" int Hex_Encode(const void* source, int count, void* destination, int size) {
  if (count < 0 || size < 0) return -1;
  if (static_cast<long long>(size) < 2LL * count) return -1;
  const auto* in = static_cast<const unsigned char*>(source);
  auto* out = static_cast<char*>(destination);
  for (int i = 0; i < count; ++i) {
    out[2 * i] = kUpperHexDigits[in[i] >> 4];
    out[2 * i + 1] = kUpperHexDigits[in[i] & 0x0F];
  }
  return 2 * count;
}

extern "C" int Hex_Decode(const void* text, int count, void* destination, int size) {
  if (count < 0 || size < 0) return -1;
  const int result = static_cast<int>((static_cast<long long>(count) + 1) / 2);
  if (size < result) return -1;
  const auto* in = static_cast<const unsigned char*>(text);
  auto* out = static_cast<unsigned char*>(destination);
  int read = 0, written = 0;
  if (count % 2 == 1) out[written++] = DigitValue(in[read++]);  // a lone leading digit, as if after a '0'
  while (read < count) {
    out[written++] = static_cast<unsigned char>(DigitValue(in[read]) << 4 | DigitValue(in[read + 1]));
    read += 2;
  }
  return result;
}
