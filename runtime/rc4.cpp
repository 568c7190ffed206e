// RC4 (ARCFOUR), unchanged: 256-step key schedule, then one keystream byte per data byte.
#include <cstdint>
#include <cstring>
#include <new>

#include "runtime/vantrel.h"

namespace {

// Advances the generator one step per byte: i steps by one, j adds S[i], the two entries swap, and
// S[(S[i] + S[j]) & 0xFF] masks the data byte. Working on local copies of i and j and storing them
// back at the end lets the next call continue the same keystream. Input and output may be one
// buffer, since each byte is read before it is written. A length of zero or less runs no step and
// leaves the state as it was.
void Crypt(RC4State* state, const unsigned char* input, int length, unsigned char* output) {
  uint32_t i = static_cast<uint32_t>(state->i);
  uint32_t j = static_cast<uint32_t>(state->j);
  int32_t* S = state->S;
  for (int n = 0; n < length; ++n) {
    i = (i + 1) & 0xFF;
    const uint32_t x = static_cast<uint32_t>(S[i]);
    j = (j + x) & 0xFF;
    const uint32_t y = static_cast<uint32_t>(S[j]);
    S[i] = static_cast<int32_t>(y);
    S[j] = static_cast<int32_t>(x);
    output[n] = static_cast<unsigned char>(input[n] ^ S[(x + y) & 0xFF]);
  }
  state->i = static_cast<int32_t>(i);
  state->j = static_cast<int32_t>(j);
}

}  // namespace

// Starts from the identity permutation and swaps each S[n] with S[j], where j adds S[n] and key
// byte k, which wraps at key_length. Only 256 steps run, so a 300-byte key uses just its first 256
// bytes. Clearing i and j makes the next Crypt start at the first keystream byte.
extern "C" void RC4_setup(RC4State* state, const void* key, int key_length) {
  const auto* key_bytes = static_cast<const unsigned char*>(key);
  if (key_length <= 0) key_length = 1;  // the first key byte at every step
  for (int n = 0; n < 256; ++n) state->S[n] = n;
  uint32_t j = 0;
  for (int n = 0, k = 0; n < 256; ++n) {
    const int32_t x = state->S[n];
    j = (j + static_cast<uint32_t>(x) + key_bytes[k]) & 0xFF;
    state->S[n] = state->S[j];
    state->S[j] = x;
    if (++k >= key_length) k = 0;
  }
  state->i = 0;
  state->j = 0;
}

// Returns null when allocation fails and runs the setup only on success.
extern "C" RC4State* RC4_new(const void* key, int key_length) {
  auto* state = new (std::nothrow) RC4State;
  if (state != nullptr) RC4_setup(state, key, key_length);
  return state;
}

extern "C" RC4State* RC4_crypt(RC4State* state, void* data, int length) {
  auto* bytes = static_cast<unsigned char*>(data);
  Crypt(state, bytes, length, bytes);
  return state;
}

extern "C" RC4State* RC4_cryptEx(RC4State* state, const void* input, int length, void* output) {
  Crypt(state, static_cast<const unsigned char*>(input), length, static_cast<unsigned char*>(output));
  return state;
}

// Zeroes every byte of the record before freeing it; null is ignored.
extern "C" void RC4_delete(RC4State* state) {
  if (state == nullptr) return;
  // Wipe the key-dependent permutation; volatile keeps the compiler from skipping it.
  volatile unsigned char* bytes = reinterpret_cast<volatile unsigned char*>(state);
  for (size_t n = 0; n < sizeof *state; ++n) bytes[n] = 0;
  delete state;
}
