/*
 * Stores the shared secret as RC4 output in hexadecimal and reads it back, both through
 * SecretCipher. SecretCipher sets up a fresh state on each call, so every call starts the
 * keystream from its beginning and enciphering and deciphering are the same operation. The char*
 * forms write into the callers' 256-byte zero-filled buffers and add no NUL themselves; the string
 * forms supply such buffers.
 */
#include "common/secret_protection.h"

#include <cstring>

#include "runtime/vantrel.h"

namespace tolmara {
namespace {

constexpr char kBuiltInKey[] = "Kd8$wq51r!Tz@Gh2";
constexpr int kKeyLength = 16;
constexpr int kOutputSize = 256;        // the callers' buffers
constexpr int kLongestSecret = 127;     // its hexadecimal form and a NUL fill 256 bytes
constexpr int kLongestStoredText = 300; // decoded through a 150-byte buffer

}  // namespace

void SecretCipher(const unsigned char* input, int count, unsigned char* output) {
  RC4State state;
  RC4_setup(&state, kBuiltInKey, kKeyLength);
  RC4_cryptEx(&state, input, count, output);
}

int ProtectSecret(const char* secret, char* output) {
  // A 127-byte secret gives 254 hexadecimal characters, which leaves room for the NUL in 256.
  int length = static_cast<int>(strnlen(secret, kLongestSecret));
  unsigned char enciphered[300] = {};
  SecretCipher(reinterpret_cast<const unsigned char*>(secret), length, enciphered);
  Hex_Encode(enciphered, length, output, 2 * length);
  return 2 * length;
}

void UnprotectSecret(const char* stored, char* output) {
  const int length = static_cast<int>(strnlen(stored, kLongestStoredText));
  unsigned char decoded[kLongestStoredText / 2] = {};
  Hex_Decode(stored, length, decoded, sizeof decoded);
  // For an odd-length text length/2 bytes are deciphered, and its last character goes unused.
  SecretCipher(decoded, length / 2, reinterpret_cast<unsigned char*>(output));
}

bool IsProtectedForm(const std::string& stored) {
  if (stored.empty() || stored.size() % 2 != 0 || stored.size() > kLongestStoredText) return false;
  if (stored.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos) return false;
  unsigned char decoded[kLongestStoredText / 2] = {};
  Hex_Decode(stored.c_str(), static_cast<int>(stored.size()), decoded, sizeof decoded);
  const int length = static_cast<int>(stored.size() / 2);
  unsigned char secret[kLongestStoredText / 2] = {};
  SecretCipher(decoded, length, secret);
  // Any deciphered byte below 0x20, or DEL, rejects the text; that includes NUL.
  for (int i = 0; i < length; ++i)
    if (secret[i] < 0x20 || secret[i] == 0x7F) return false;
  return true;
}

std::string ProtectSecret(const std::string& secret) {
  char output[kOutputSize] = {};
  ProtectSecret(secret.c_str(), output);
  return output;
}

std::string UnprotectSecret(const std::string& stored) {
  char output[kOutputSize] = {};
  UnprotectSecret(stored.c_str(), output);
  return output;
}

}  // namespace tolmara
