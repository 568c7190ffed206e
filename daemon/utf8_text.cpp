#include "daemon/utf8_text.h"

namespace tolmara::daemon {
namespace {

constexpr size_t kLongestSequence = 4;

// Continuation bytes have the bit pattern 10xxxxxx.
bool IsContinuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The bytes of the sequence that LEAD begins; 0 for a byte that begins none.
size_t SequenceLength(char lead) {
  const auto byte = static_cast<unsigned char>(lead);
  if (byte < 0x80) return 1;
  // 0xC0, 0xC1 and 0xF5 and above fall through to 0, as do continuation bytes.
  if (byte >= 0xC2 && byte <= 0xDF) return 2;
  if (byte >= 0xE0 && byte <= 0xEF) return 3;
  if (byte >= 0xF0 && byte <= 0xF4) return 4;
  return 0;
}

}  // namespace

size_t CharacterBoundaryAtOrBefore(std::string_view text, size_t at) {
  if (at >= text.size()) return text.size();
  // Looks back at most three bytes before AT, from AT down to AT-3 but never to index 0. For
  // example, if text[at] and text[at-1] are continuations and text[at-2] is a lead byte, it
  // returns at-2.
  for (size_t cut = at; cut + kLongestSequence > at && cut > 0; --cut)
    if (!IsContinuation(text[cut])) return cut;
  return at;
}

std::string_view WithoutBrokenEnd(std::string_view text) {
  for (size_t back = 1; back <= kLongestSequence && back <= text.size(); ++back) {
    const char byte = text[text.size() - back];
    if (IsContinuation(byte)) continue;
    const size_t length = SequenceLength(byte);
    // Example: a text ending in 0xE2 0x82 reaches the lead at back = 2 with length 3. Since 3 > 2,
    // those two bytes are dropped.
    return length > back ? text.substr(0, text.size() - back) : text;
  }
  return text;
}

}  // namespace tolmara::daemon
