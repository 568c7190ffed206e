#include "daemon/radius_packet.h"

#include <cstring>

namespace tolmara::daemon {

const std::string* RadiusPacket::Find(uint8_t type) const {
  for (const RadiusAttribute& attribute : attributes)
    if (attribute.type == type) return &attribute.value;
  return nullptr;
}

std::optional<RadiusPacket> ParseRadiusPacket(const std::string& datagram) {
  if (datagram.size() < kHeaderSize) return std::nullopt;
  const auto* bytes = reinterpret_cast<const uint8_t*>(datagram.data());
  const size_t length = static_cast<size_t>(bytes[2]) << 8 | bytes[3];
  if (length < kHeaderSize || length > datagram.size() || length > kMaxPacketSize) return std::nullopt;
  RadiusPacket packet;
  packet.code = bytes[0];
  packet.identifier = bytes[1];
  std::memcpy(packet.authenticator.data(), bytes + 4, 16);
  for (size_t at = kHeaderSize; at < length;) {  // octets past LENGTH are padding
    if (length - at < 2 || bytes[at + 1] < 2 || at + bytes[at + 1] > length) return std::nullopt;
    packet.attributes.push_back({bytes[at], std::string(datagram, at + 2, bytes[at + 1] - 2u)});
    at += bytes[at + 1];
  }
  return packet;
}

std::string SerialiseRadiusPacket(const RadiusPacket& packet) {
  std::string bytes(kHeaderSize, '\0');
  bytes[0] = static_cast<char>(packet.code);
  bytes[1] = static_cast<char>(packet.identifier);
  std::memcpy(bytes.data() + 4, packet.authenticator.data(), 16);
  for (const RadiusAttribute& attribute : packet.attributes) {
    const size_t value_length = attribute.value.size() > 253 ? 253 : attribute.value.size();
    bytes += static_cast<char>(attribute.type);
    bytes += static_cast<char>(value_length + 2);
    bytes.append(attribute.value, 0, value_length);
  }
  bytes[2] = static_cast<char>(bytes.size() >> 8);
  bytes[3] = static_cast<char>(bytes.size() & 0xFF);
  return bytes;
}

}  // namespace tolmara::daemon
