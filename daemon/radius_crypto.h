// The shared-secret arithmetic of RADIUS, on the runtime library's MD5:
// hidden User-Password (RFC 2865 5.2), CHAP (RFC 1994), the response
// authenticator (RFC 2865 3) and Message-Authenticator (RFC 3579 3.2).
#pragma once
#include <string>

#include "daemon/radius_packet.h"

namespace tolmara::daemon {

std::string Md5(const std::string& data);
std::string HmacMd5(const std::string& key, const std::string& data);

// The clear-text password of a User-Password attribute, trailing NUL padding removed.
std::string RevealUserPassword(const std::string& hidden, const Authenticator& request_authenticator,
                               const std::string& secret);
// The attribute value a client sends for PASSWORD (for tests and tools).
std::string HideUserPassword(const std::string& password, const Authenticator& request_authenticator,
                             const std::string& secret);

// CHAP-Password is the identifier and MD5(identifier, password, challenge).
bool ChapResponseMatches(const std::string& chap_password, const std::string& challenge, const std::string& password);

// True when the request carries no Message-Authenticator or a correct one.
bool MessageAuthenticatorValid(const std::string& datagram, const std::string& secret);

// The response as bytes: Message-Authenticator (when the packet holds one) and
// response authenticator computed over the request's authenticator and the secret.
std::string SignResponse(RadiusPacket response, const Authenticator& request_authenticator, const std::string& secret);

}  // namespace tolmara::daemon
