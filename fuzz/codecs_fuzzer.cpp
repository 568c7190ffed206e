// The six codecs and the Coder behind one selector byte: whatever the input and
// the destination size, nothing is written beyond the destination.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/vantrel.h"

namespace {

using Codec = int (*)(const void*, int, void*, int);
constexpr Codec kCodecs[] = {Hex_Encode, Hex_Decode, Url_Encode, Url_Decode, Base64_Encode, Base64_Decode};
constexpr const char* kCoderNames[] = {"HEX", "url", "Base64", "B64", "rot13"};
constexpr size_t kGuard = 16;

// Runs CODEC into SIZE bytes between guards and checks the guards and the result.
void RunGuarded(Codec codec, const uint8_t* input, int count, int size) {
  std::vector<uint8_t> buffer(size + 2 * kGuard, 0xA5);
  const int result = codec(input, count, buffer.data() + kGuard, size);
  for (size_t n = 0; n < kGuard; ++n)
    if (buffer[n] != 0xA5 || buffer[kGuard + size + n] != 0xA5) std::abort();
  if (result < -1 || result > size) std::abort();
}

}  // namespace

// Byte 0 picks the codec (or the Coder), byte 1 the destination size; the rest is the input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t selector = data[0];
  const int destination_size = data[1] * 4;
  const uint8_t* input = data + 2;
  const int count = static_cast<int>(size - 2);
  if (selector % 8 < 6) {
    RunGuarded(kCodecs[selector % 8], input, count, destination_size);
    return 0;
  }
  Coder* coder = Coder_new(kCoderNames[(selector >> 3) % 5], nullptr);
  if (coder == nullptr) return 0;
  std::vector<uint8_t> output(destination_size + 1);
  if (selector % 8 == 6) Coder_encode(coder, input, count, output.data(), destination_size);
  else Coder_decode(coder, input, count, output.data(), destination_size);
  Coder_delete(coder);
  return 0;
}
