// One address type for IPv4 and IPv6: a client's source, an entry of the client
// list, a listening address. An IPv4 address is held in its IPv4-mapped IPv6 form
// (::ffff:a.b.c.d), which is also how a dual-stack socket reports an IPv4 peer,
// so a range written in either family matches the same clients.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sockaddr_storage;

namespace tolmara {

class IpAddress {
 public:
  using Bytes = std::array<uint8_t, 16>;

  IpAddress() = default;  // :: (the IPv6 wildcard)
  // "192.0.2.7", "2001:db8::1" or "::ffff:192.0.2.7"; nothing for any other text
  // (no scope, no brackets, no spaces).
  static std::optional<IpAddress> Parse(std::string_view text);
  static IpAddress FromV4(uint32_t host_order);
  static IpAddress FromBytes(const Bytes& bytes) { return IpAddress(bytes); }
  // The address of a sockaddr_in or sockaddr_in6; nothing for another family.
  static std::optional<IpAddress> FromSocketAddress(const sockaddr_storage& address);

  bool is_v4() const;
  uint32_t v4() const;  // host byte order; is_v4() only
  const Bytes& bytes() const { return bytes_; }
  // Dotted for IPv4, RFC 5952's form for IPv6.
  std::string ToString() const;

  bool operator==(const IpAddress&) const = default;

 private:
  explicit IpAddress(const Bytes& bytes) : bytes_(bytes) {}
  Bytes bytes_{};
};

struct IpAddressHash {
  size_t operator()(const IpAddress& address) const;
};

// An address and the number of leading bits that must match: "10.0.0.0/8",
// "2001:db8::/32"; a bare address matches itself alone.
class AddressRange {
 public:
  // Nothing for a text that is not an address with an optional /prefix of at
  // most 32 (IPv4) or 128 (IPv6) bits.
  static std::optional<AddressRange> Parse(std::string_view text);

  bool Contains(const IpAddress& address) const;
  std::string ToString() const;

 private:
  AddressRange(const IpAddress& network, int prefix_bits) : network_(network), prefix_bits_(prefix_bits) {}
  IpAddress network_;  // host bits cleared
  int prefix_bits_;    // of the 128 bits (an IPv4 range counts the 96 of its mapped prefix)
};

}  // namespace tolmara
