/*
 * Builds request datagrams as a client holding kSecret would. Each identifier maps to a fixed
 * request authenticator, and Password and ChapPassword use the same one, so their attributes fit
 * only a Request built with the same identifier.
 */
#include "radius_requests.h"

#include "daemon/radius_crypto.h"

namespace tolmara::daemon::testing {

std::string AuthenticatorOf(uint8_t identifier) {
  std::string authenticator(16, '\0');
  // Each byte wraps to 8 bits; for example, identifier 1 gives 31, 32 and so on up to 46.
  for (size_t n = 0; n < 16; ++n) authenticator[n] = static_cast<char>(identifier * 31 + n);
  return authenticator;
}

std::string Request(uint8_t code, uint8_t identifier, std::vector<RadiusAttribute> attributes, bool sign) {
  RadiusPacket packet;
  packet.code = code;
  packet.identifier = identifier;
  const std::string authenticator = AuthenticatorOf(identifier);
  std::copy(authenticator.begin(), authenticator.end(), packet.authenticator.begin());
  // A zeroed Message-Authenticator goes first; once serialised, the HMAC over the whole packet
  // replaces those zeros at offset 22, just after the 20-byte header and the attribute's 2 bytes.
  if (sign) attributes.insert(attributes.begin(), {attribute::kMessageAuthenticator, std::string(16, '\0')});
  packet.attributes = std::move(attributes);
  std::string bytes = SerialiseRadiusPacket(packet);
  if (sign) bytes.replace(22, 16, View(HmacMd5(kSecret, {bytes})));
  return bytes;
}

RadiusAttribute Password(const std::string& password, uint8_t identifier) {
  return {attribute::kUserPassword, HideUserPassword(password, AuthenticatorOf(identifier), kSecret)};
}

RadiusAttribute ChapPassword(const std::string& password, uint8_t identifier) {
  // CHAP identifier 5 leads the value and is also hashed first, with the request authenticator
  // serving as the challenge.
  return {attribute::kChapPassword,
          "\x05" + std::string(View(Md5({"\x05", password, AuthenticatorOf(identifier)})))};
}

}  // namespace tolmara::daemon::testing
