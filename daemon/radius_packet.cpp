/*
 * ParseRadiusPacket walks the attribute chain once and rejects the packet at the first bad length.
 * For each type it records where the first attribute of that type starts and a count capped at
 * 255. Find and FindAll rely on that walk and read length octets unchecked. Building lays out a
 * 20-byte header, and AppendAttribute keeps its length octets current.
 */
#include "daemon/radius_packet.h"

#include <cstring>

namespace tolmara::daemon {

std::optional<std::string_view> ParsedPacket::Find(uint8_t type) const {
  // Offset 0 can mean none, because no attribute starts inside the 20-byte header.
  if (first_[type] == 0) return std::nullopt;
  return bytes_.substr(first_[type] + 2u, static_cast<uint8_t>(bytes_[first_[type] + 1u]) - 2u);
}

std::vector<std::string_view> ParsedPacket::FindAll(uint8_t type) const {
  std::vector<std::string_view> values;
  if (first_[type] == 0) return values;
  // Steps by each length octet, which parsing proved to be at least 2 and within the packet, so
  // the walk ends at bytes_.size().
  for (size_t at = first_[type]; at < bytes_.size(); at += static_cast<uint8_t>(bytes_[at + 1])) {
    const size_t length = static_cast<uint8_t>(bytes_[at + 1]);
    if (static_cast<uint8_t>(bytes_[at]) == type) values.push_back(bytes_.substr(at + 2, length - 2));
  }
  return values;
}

std::optional<ParsedPacket> ParseRadiusPacket(std::string_view datagram) {
  if (datagram.size() < kHeaderSize) return std::nullopt;
  const auto* bytes = reinterpret_cast<const uint8_t*>(datagram.data());
  // Big-endian length from octets 2 and 3: 0x01 0x2C gives 300.
  const size_t length = static_cast<size_t>(bytes[2]) << 8 | bytes[3];
  if (length < kHeaderSize || length > datagram.size() || length > kMaxPacketSize) return std::nullopt;
  ParsedPacket packet;
  packet.bytes_ = datagram.substr(0, length);  // octets past LENGTH are padding
  for (size_t at = kHeaderSize; at < length;) {
    // A length below 2 would stall the walk; an attribute must also end within LENGTH.
    if (length - at < 2 || bytes[at + 1] < 2 || at + bytes[at + 1] > length) return std::nullopt;
    const uint8_t type = bytes[at];
    if (packet.count_[type] == 0) packet.first_[type] = static_cast<uint16_t>(at);
    if (packet.count_[type] < 255) ++packet.count_[type];
    at += bytes[at + 1];
  }
  return packet;
}

size_t SignedSize(const RadiusPacket& packet) {
  size_t size = kHeaderSize + 2 + kAuthenticatorSize;
  for (const RadiusAttribute& attribute : packet.attributes) size += 2 + attribute.value.size();
  return size;
}

std::string SerialiseRadiusPacket(const RadiusPacket& packet) {
  std::string bytes(kHeaderSize, '\0');
  bytes[0] = static_cast<char>(packet.code);
  bytes[1] = static_cast<char>(packet.identifier);
  std::memcpy(bytes.data() + 4, packet.authenticator.data(), kAuthenticatorSize);
  // A packet without attributes keeps this 20; AppendAttribute rewrites both length octets.
  bytes[3] = static_cast<char>(kHeaderSize);
  for (const RadiusAttribute& attribute : packet.attributes) AppendAttribute(&bytes, attribute.type, attribute.value);
  return bytes;
}

void AppendAttribute(std::string* bytes, uint8_t type, std::string_view value) {
  // Cut at 253 bytes, so value_length + 2 fits the one length octet.
  const size_t value_length = value.size() > kMaxAttributeValue ? kMaxAttributeValue : value.size();
  *bytes += static_cast<char>(type);
  *bytes += static_cast<char>(value_length + 2);
  bytes->append(value.substr(0, value_length));
  (*bytes)[2] = static_cast<char>(bytes->size() >> 8);
  (*bytes)[3] = static_cast<char>(bytes->size() & 0xFF);
}

}  // namespace tolmara::daemon
