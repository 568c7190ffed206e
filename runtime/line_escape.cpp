// Escapes for log lines, byte by byte, so that the escaped text can be read back exactly.
#include "runtime/line_escape.h"

#include <cstdint>

namespace tolmara::runtime {
namespace {

constexpr char kDigits[] = "0123456789abcdef";

void AppendEscaped(std::string_view bytes, std::string* out) {
  for (const char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    *out += {'\\', 'x', kDigits[value >> 4], kDigits[value & 15]};
  }
}

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence (RFC 3629: shortest form, no
// surrogates, at most U+10FFFF) that starts TEXT, its code point in *CODE_POINT;
// 0 when none starts there.
size_t SequenceAt(std::string_view text, char32_t* code_point) {
  const auto lead = static_cast<unsigned char>(text[0]);
  size_t length = 0;
  char32_t smallest = 0;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2, smallest = 0x80, *code_point = lead & 0x1F;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3, smallest = 0x800, *code_point = lead & 0x0F;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4, smallest = 0x10000, *code_point = lead & 0x07;
  else return 0;
  if (text.size() < length) return 0;
  for (size_t n = 1; n < length; ++n) {
    const auto byte = static_cast<unsigned char>(text[n]);
    if (!IsContinuation(byte)) return 0;
    *code_point = *code_point << 6 | (byte & 0x3F);
  }
  if (*code_point < smallest || *code_point > 0x10FFFF || (*code_point >= 0xD800 && *code_point <= 0xDFFF)) return 0;
  return length;
}

bool BreaksALine(char32_t code_point, std::string_view sequence) {
  return (code_point >= 0x80 && code_point <= 0x9F) || code_point == 0x2028 || code_point == 0x2029 ||
         sequence.find('\x85') != std::string_view::npos;
}

}  // namespace

std::string EscapeLineBreakers(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  while (!text.empty()) {
    const auto byte = static_cast<unsigned char>(text[0]);
    size_t length = 1;
    if (byte < 0x80) {
      if (byte < 0x20 || byte == 0x7F || byte == '\\') AppendEscaped(text.substr(0, 1), &escaped);
      else escaped += text[0];
    } else {
      char32_t code_point = 0;
      length = SequenceAt(text, &code_point);
      if (length == 0) length = 1, AppendEscaped(text.substr(0, 1), &escaped);
      else if (BreaksALine(code_point, text.substr(0, length))) AppendEscaped(text.substr(0, length), &escaped);
      else escaped.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  return escaped;
}

}  // namespace tolmara::runtime
