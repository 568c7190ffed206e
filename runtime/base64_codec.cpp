// Base64 (RFC 4648 alphabet). The encoder pads; the decoder skips every byte that
// is not in the alphabet, '=' included, and drops leftover bits at the end.
//
// Both directions run a table-driven fast path while whole groups fit in the
// destination and fall back to one character at a time near its end, so that a
// short destination still receives exactly the part produced so far.
#include <array>
#include <cstdint>
#include <cstring>

#include "runtime/vantrel.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint32_t kInvalid = 0x01000000;

// Two output characters for each 12-bit value, in memory order.
constexpr std::array<std::array<char, 2>, 4096> MakePairTable() {
  std::array<std::array<char, 2>, 4096> table{};
  for (int v = 0; v < 4096; ++v) table[v] = {kAlphabet[v >> 6], kAlphabet[v & 63]};
  return table;
}
constexpr auto kPairs = MakePairTable();

// Sextet value of each byte shifted into place for position 0..3 of a group,
// or kInvalid for a byte outside the alphabet.
constexpr std::array<std::array<uint32_t, 256>, 4> MakeDecodeTables() {
  std::array<std::array<uint32_t, 256>, 4> tables{};
  for (auto& table : tables) table.fill(kInvalid);
  for (uint32_t v = 0; v < 64; ++v) {
    const auto c = static_cast<unsigned char>(kAlphabet[v]);
    for (int position = 0; position < 4; ++position) tables[position][c] = v << (18 - 6 * position);
  }
  return tables;
}
constexpr auto kDecode = MakeDecodeTables();

int EncodeChecked(const unsigned char* in, int count, char* out, int size, int written) {
  auto put = [&](char c) {
    if (written >= size) return false;
    out[written++] = c;
    return true;
  };
  for (int i = 0; i < count; i += 3) {
    const int left = count - i;
    const uint32_t group = in[i] << 16 | (left > 1 ? in[i + 1] << 8 : 0) | (left > 2 ? in[i + 2] : 0);
    if (!put(kAlphabet[group >> 18]) || !put(kAlphabet[(group >> 12) & 63])) return -1;
    if (!put(left > 1 ? kAlphabet[(group >> 6) & 63] : '=')) return -1;
    if (!put(left > 2 ? kAlphabet[group & 63] : '=')) return -1;
  }
  return written;
}

}  // namespace

extern "C" int Base64_Encode(const void* source, int count, void* destination, int size) {
  if (count < 0 || size < 0) return -1;
  const auto* in = static_cast<const unsigned char*>(source);
  auto* out = static_cast<char*>(destination);
  const int whole_groups = count / 3;
  const int fast_groups = whole_groups < size / 4 ? whole_groups : size / 4;
  for (int g = 0; g < fast_groups; ++g) {
    const unsigned char* bytes = in + 3 * g;
    const uint32_t group = bytes[0] << 16 | bytes[1] << 8 | bytes[2];
    std::memcpy(out + 4 * g, kPairs[group >> 12].data(), 2);
    std::memcpy(out + 4 * g + 2, kPairs[group & 4095].data(), 2);
  }
  return EncodeChecked(in + 3 * fast_groups, count - 3 * fast_groups, out, size, 4 * fast_groups);
}

extern "C" int Base64_Decode(const void* text, int count, void* destination, int size) {
  if (count < 0 || size < 0) return -1;
  const auto* in = static_cast<const unsigned char*>(text);
  auto* out = static_cast<unsigned char*>(destination);
  int written = 0, position = 0;
  uint32_t bits = 0;
  for (int i = 0; i < count;) {
    if (position == 0 && count - i >= 4 && size - written >= 3) {
      const uint32_t group = kDecode[0][in[i]] | kDecode[1][in[i + 1]] | kDecode[2][in[i + 2]] | kDecode[3][in[i + 3]];
      if (group < kInvalid) {
        out[written] = static_cast<unsigned char>(group >> 16);
        out[written + 1] = static_cast<unsigned char>(group >> 8);
        out[written + 2] = static_cast<unsigned char>(group);
        written += 3;
        i += 4;
        continue;
      }
    }
    const uint32_t value = kDecode[3][in[i++]];
    if (value >= kInvalid) continue;  // skipped: the group position runs on across it
    bits = bits << 6 | value;
    if (position > 0) {
      if (written >= size) return -1;
      out[written++] = static_cast<unsigned char>(bits >> (6 - 2 * position));
    }
    position = (position + 1) % 4;
  }
  return written;
}
