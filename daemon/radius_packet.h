// RADIUS packets on the wire (RFC 2865): code, identifier, length, authenticator
// and type-length-value attributes.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tolmara::daemon {

using Authenticator = std::array<uint8_t, 16>;

namespace radius_code {
inline constexpr uint8_t kAccessRequest = 1;
inline constexpr uint8_t kAccessAccept = 2;
inline constexpr uint8_t kAccessReject = 3;
inline constexpr uint8_t kAccessChallenge = 11;
}  // namespace radius_code

namespace attribute {
inline constexpr uint8_t kUserName = 1;
inline constexpr uint8_t kUserPassword = 2;
inline constexpr uint8_t kChapPassword = 3;
inline constexpr uint8_t kFramedIPAddress = 8;
inline constexpr uint8_t kFramedIPNetmask = 9;
inline constexpr uint8_t kReplyMessage = 18;
inline constexpr uint8_t kCallbackNumber = 19;
inline constexpr uint8_t kState = 24;
inline constexpr uint8_t kClass = 25;
inline constexpr uint8_t kChapChallenge = 60;
inline constexpr uint8_t kMessageAuthenticator = 80;
}  // namespace attribute

struct RadiusAttribute {
  uint8_t type;
  std::string value;  // at most 253 bytes
};

struct RadiusPacket {
  uint8_t code = 0;
  uint8_t identifier = 0;
  Authenticator authenticator{};
  std::vector<RadiusAttribute> attributes;

  const std::string* Find(uint8_t type) const;
};

inline constexpr size_t kHeaderSize = 20;
inline constexpr size_t kMaxPacketSize = 4096;

// Null for anything that is not a well-formed packet: short, longer than its
// datagram, or with an attribute that runs past the end.
std::optional<RadiusPacket> ParseRadiusPacket(const std::string& datagram);

// The packet as bytes, with the authenticator field as the packet holds it.
std::string SerialiseRadiusPacket(const RadiusPacket& packet);

}  // namespace tolmara::daemon
