// Requests as a client that knows the shared secret builds them, for tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "daemon/radius_packet.h"

namespace tolmara::daemon::testing {

inline constexpr char kSecret[] = "testing123";

// The request authenticator Request uses for IDENTIFIER (a different one for each).
std::string AuthenticatorOf(uint8_t identifier);

// CODE with ATTRIBUTES, led by a valid Message-Authenticator when SIGN is set.
std::string Request(uint8_t code, uint8_t identifier, std::vector<RadiusAttribute> attributes, bool sign = true);

// A User-Password attribute for a request built with IDENTIFIER.
RadiusAttribute Password(const std::string& password, uint8_t identifier);
// A CHAP-Password attribute (CHAP identifier 5) over that request's authenticator.
RadiusAttribute ChapPassword(const std::string& password, uint8_t identifier);

}  // namespace tolmara::daemon::testing
