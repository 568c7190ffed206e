// URL form encoding: blank as '+', unreserved bytes as they are, the rest as %XX.
#include "runtime/hex_digits.h"
#include "runtime/vantrel.h"

namespace {

using tolmara::runtime::HexDigitValue;
using tolmara::runtime::kUpperHexDigits;

// Only letters, digits, '-', '.' and '_' pass unchanged; every other byte but the blank becomes
// %XX.
bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_';
}

}  // namespace

extern "C" int Url_Encode(const void* source, int count, void* destination, int size) {
  // Each input byte needs at least one output byte, so a SIZE below COUNT can never fit.
  if (count < 0 || size < 0 || size < count) return -1;
  const auto* in = static_cast<const unsigned char*>(source);
  auto* out = static_cast<char*>(destination);
  int written = 0;
  for (int i = 0; i < count; ++i) {
    const unsigned char c = in[i];
    const int needed = (c == ' ' || IsUnreserved(c)) ? 1 : 3;
    // Checked before writing, so nothing goes past SIZE; bytes already written stay when -1 is
    // returned.
    if (written + needed > size) return -1;
    if (c == ' ') {
      out[written++] = '+';
    } else if (IsUnreserved(c)) {
      out[written++] = static_cast<char>(c);
    } else {
      out[written++] = '%';
      // High nibble first, in upper case: '/' (0x2F) becomes "%2F".
      out[written++] = kUpperHexDigits[c >> 4];
      out[written++] = kUpperHexDigits[c & 0x0F];
    }
  }
  return written;
}

extern "C" int Url_Decode(const void* text, int count, void* destination, int size) {
  if (count < 0 || size < 0 || size < (count + 1) / 3) return -1;
  const auto* in = static_cast<const unsigned char*>(text);
  auto* out = static_cast<unsigned char*>(destination);
  int written = 0;
  for (int i = 0; i < count; ++i) {
    unsigned char c = in[i];
    if (c == '+') {
      c = ' ';
    } else if (c == '%' && i + 2 < count && HexDigitValue(in[i + 1]) >= 0 && HexDigitValue(in[i + 2]) >= 0) {
      c = static_cast<unsigned char>(HexDigitValue(in[i + 1]) << 4 | HexDigitValue(in[i + 2]));
      i += 2;
    }
    // Output can be shorter than input, so room is checked for each byte as it is written.
    if (written >= size) return -1;
    out[written++] = c;
  }
  return written;
}
