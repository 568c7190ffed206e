// RADIUS packets on the wire (RFC 2865): code, identifier, length, authenticator
// and type-length-value attributes. A received packet is parsed once into views
// of the datagram; an answer is built as a list of attributes.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolmara::daemon {

using Authenticator = std::array<uint8_t, 16>;

namespace radius_code {
inline constexpr uint8_t kAccessRequest = 1;
inline constexpr uint8_t kAccessAccept = 2;
inline constexpr uint8_t kAccessReject = 3;
inline constexpr uint8_t kAccessChallenge = 11;
inline constexpr uint8_t kStatusServer = 12;
}  // namespace radius_code

namespace attribute {
inline constexpr uint8_t kUserName = 1;
inline constexpr uint8_t kUserPassword = 2;
inline constexpr uint8_t kChapPassword = 3;
inline constexpr uint8_t kNasIpAddress = 4;
inline constexpr uint8_t kFramedIPAddress = 8;
inline constexpr uint8_t kFramedIPNetmask = 9;
inline constexpr uint8_t kReplyMessage = 18;
inline constexpr uint8_t kCallbackNumber = 19;
inline constexpr uint8_t kState = 24;
inline constexpr uint8_t kClass = 25;
inline constexpr uint8_t kCallingStationId = 31;
inline constexpr uint8_t kNasIdentifier = 32;
inline constexpr uint8_t kProxyState = 33;
inline constexpr uint8_t kChapChallenge = 60;
inline constexpr uint8_t kEapMessage = 79;
inline constexpr uint8_t kMessageAuthenticator = 80;
inline constexpr uint8_t kNasIpv6Address = 95;
}  // namespace attribute

inline constexpr size_t kHeaderSize = 20;
inline constexpr size_t kMaxPacketSize = 4096;
inline constexpr size_t kAuthenticatorSize = 16;
inline constexpr size_t kMaxAttributeValue = 253;  // the value bytes one attribute holds

// A well-formed received packet: views into the datagram it was parsed from,
// which must outlive it, and where each attribute type first stands.
class ParsedPacket {
 public:
  uint8_t code() const { return static_cast<uint8_t>(bytes_[0]); }
  uint8_t identifier() const { return static_cast<uint8_t>(bytes_[1]); }
  std::string_view bytes() const { return bytes_; }  // LENGTH bytes, padding left out
  std::string_view authenticator() const { return bytes_.substr(4, kAuthenticatorSize); }

  // The value of the first attribute of TYPE, or nothing when there is none.
  std::optional<std::string_view> Find(uint8_t type) const;
  // The values of every attribute of TYPE, in the order the packet holds them.
  std::vector<std::string_view> FindAll(uint8_t type) const;
  // How many attributes of TYPE the packet holds (at most 255 counted).
  int Count(uint8_t type) const { return count_[type]; }
  // Offset of the value of the first attribute of TYPE; 0 when there is none.
  size_t ValueOffset(uint8_t type) const { return first_[type] == 0 ? 0 : first_[type] + 2u; }

 private:
  friend std::optional<ParsedPacket> ParseRadiusPacket(std::string_view datagram);
  std::string_view bytes_;
  std::array<uint16_t, 256> first_{};  // offset of the type octet; 0 for none
  std::array<uint8_t, 256> count_{};
};

// Nothing for anything that is not a well-formed packet: short, longer than its
// datagram or than RADIUS allows, or with an attribute that runs past the end.
std::optional<ParsedPacket> ParseRadiusPacket(std::string_view datagram);

struct RadiusAttribute {
  uint8_t type;
  std::string value;  // at most 253 bytes
};

// A packet to send, or one a test builds to send.
struct RadiusPacket {
  uint8_t code = 0;
  uint8_t identifier = 0;
  Authenticator authenticator{};
  std::vector<RadiusAttribute> attributes;
};

// The bytes the packet takes on the wire, a Message-Authenticator that SignResponse puts first included.
size_t SignedSize(const RadiusPacket& packet);
// The packet as bytes, with the authenticator field as the packet holds it.
std::string SerialiseRadiusPacket(const RadiusPacket& packet);
// Appends one attribute (its value cut to 253 bytes) and sets the length field.
void AppendAttribute(std::string* bytes, uint8_t type, std::string_view value);

}  // namespace tolmara::daemon
