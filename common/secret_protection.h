// The RADIUS shared secret as stored in Radius/ShareSecret: RC4 under the
// built-in key, then upper-case hexadecimal. The console writes it; the daemon reads it.
#pragma once
#include <string>

namespace tolmara {

// Enciphers or deciphers COUNT bytes with a fresh key schedule (RC4 is its own inverse).
void SecretCipher(const unsigned char* input, int count, unsigned char* output);

// Writes the stored form of SECRET into OUTPUT (256 zero-filled bytes) and returns
// its length. Only the first 127 bytes of a longer secret fit and are protected.
int ProtectSecret(const char* secret, char* output);

// Writes the secret of STORED into OUTPUT (256 zero-filled bytes). Only the first
// 300 characters of a longer stored text are read.
void UnprotectSecret(const char* stored, char* output);

// Whether STORED reads as a protected secret: even-length hexadecimal within the
// 300 characters read, deciphering to text without control characters. A secret
// written in the clear almost never does.
bool IsProtectedForm(const std::string& stored);

// Convenience forms for callers that hold std::string.
std::string ProtectSecret(const std::string& secret);
std::string UnprotectSecret(const std::string& stored);

}  // namespace tolmara
