// The shared-secret arithmetic of RADIUS, on the runtime library's MD5:
// hidden User-Password (RFC 2865 5.2), CHAP (RFC 1994), the response
// authenticator (RFC 2865 3) and Message-Authenticator (RFC 3579 3.2).
// Every comparison of secret-derived bytes takes the same time wherever they differ.
#pragma once
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "daemon/radius_packet.h"

namespace tolmara::daemon {

using Digest = std::array<uint8_t, 16>;

// MD5 and HMAC-MD5 (RFC 2104) of the pieces laid end to end.
Digest Md5(std::initializer_list<std::string_view> pieces);
Digest HmacMd5(std::string_view key, std::initializer_list<std::string_view> pieces);
inline std::string_view View(const Digest& digest) {
  return {reinterpret_cast<const char*>(digest.data()), digest.size()};
}

// True when A and B are equal; the time depends on their lengths only.
bool ConstantTimeEqual(std::string_view a, std::string_view b);

// The clear-text password of a User-Password attribute, trailing NUL padding removed.
std::string RevealUserPassword(std::string_view hidden, std::string_view request_authenticator,
                               std::string_view secret);
// The attribute value a client sends for PASSWORD (for tests and tools).
std::string HideUserPassword(std::string_view password, std::string_view request_authenticator,
                             std::string_view secret);

// CHAP-Password is the identifier and MD5(identifier, password, challenge).
bool ChapResponseMatches(std::string_view chap_password, std::string_view challenge, std::string_view password);

// True when the packet's one Message-Authenticator (which must be there) is the
// HMAC of the packet under the secret.
bool MessageAuthenticatorMatches(const ParsedPacket& packet, std::string_view secret);

// The answer as bytes: Message-Authenticator as the first attribute, then the
// packet's own, signed over the request's authenticator and the secret.
std::string SignResponse(const RadiusPacket& response, std::string_view request_authenticator,
                         std::string_view secret);

}  // namespace tolmara::daemon
