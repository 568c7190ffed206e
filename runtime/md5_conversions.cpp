// MD5 over a file, and the digest's conversions to and from hexadecimal text.
#include <cctype>
#include <cstdio>

#include "runtime/hex_digits.h"
#include "runtime/vantrel.h"

using tolmara::runtime::HexDigitValue;

extern "C" int MD5_File(const char* path, unsigned char digest[16]) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return 0;
  MD5Context context;
  MD5_init(&context);
  unsigned char block[1024];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) MD5_update(&context, block, static_cast<unsigned>(got));
  MD5_final(&context, digest);
  std::fclose(file);
  return 1;
}

extern "C" int MD5_BinResultConvert(const unsigned char digest[16], char* text) {
  for (int i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02x", digest[i]);
  return 32;
}

// Like sscanf("%2hhx") per field: blanks before a field are skipped, one or two digits make it.
extern "C" int MD5_StrResultConvert(const char* text, unsigned char digest[16]) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  int converted = 0;
  while (converted < 16) {
    while (std::isspace(*p)) ++p;
    if (*p == '\0' && converted == 0) return -1;  // nothing but blanks
    const int high = HexDigitValue(*p);
    if (high < 0) break;
    ++p;
    const int low = HexDigitValue(*p);
    if (low >= 0) ++p;
    digest[converted++] = static_cast<unsigned char>(low >= 0 ? high << 4 | low : high);
  }
  return converted;
}
