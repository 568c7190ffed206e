#include "common/ip_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace tolmara {
namespace {

constexpr uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
constexpr int kMappedBits = 96;

// inet_pton wants a NUL-terminated text; a NUL inside the view must not end it early.
bool ToCString(std::string_view text, char (&out)[INET6_ADDRSTRLEN]) {
  if (text.empty() || text.size() >= sizeof out || text.find('\0') != std::string_view::npos) return false;
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
  return true;
}

// At most three digits, so the number cannot overflow before it is held to MOST; "" and "+8" are
// refused.
std::optional<int> PrefixBits(std::string_view text, int most) {
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string_view::npos) return {};
  int bits = 0;
  for (char digit : text) bits = bits * 10 + (digit - '0');
  if (bits > most) return {};
  return bits;
}

}  // namespace

std::optional<IpAddress> IpAddress::Parse(std::string_view text) {
  char c_text[INET6_ADDRSTRLEN];
  if (!ToCString(text, c_text)) return {};
  in_addr v4{};
  // inet_pton gives network order, which ntohl turns into the host order FromV4 wants; FromV4
  // turns it back when it stores it.
  if (::inet_pton(AF_INET, c_text, &v4) == 1) return FromV4(ntohl(v4.s_addr));
  Bytes bytes{};
  if (::inet_pton(AF_INET6, c_text, bytes.data()) == 1) return IpAddress(bytes);
  return {};
}

IpAddress IpAddress::FromV4(uint32_t host_order) {
  Bytes bytes{};
  std::memcpy(bytes.data(), kMappedPrefix, sizeof kMappedPrefix);
  const uint32_t network_order = htonl(host_order);
  std::memcpy(bytes.data() + 12, &network_order, 4);
  return IpAddress(bytes);
}

std::optional<IpAddress> IpAddress::FromSocketAddress(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET)
    return FromV4(ntohl(reinterpret_cast<const sockaddr_in&>(address).sin_addr.s_addr));
  if (address.ss_family != AF_INET6) return {};
  Bytes bytes{};
  // Only the 16 address bytes are kept; the port and scope id are dropped.
  std::memcpy(bytes.data(), &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, 16);
  return IpAddress(bytes);
}

bool IpAddress::is_v4() const { return std::memcmp(bytes_.data(), kMappedPrefix, sizeof kMappedPrefix) == 0; }

uint32_t IpAddress::v4() const {
  uint32_t network_order;
  std::memcpy(&network_order, bytes_.data() + 12, 4);
  return ntohl(network_order);
}

std::string IpAddress::ToString() const {
  char text[INET6_ADDRSTRLEN] = {};
  if (is_v4()) ::inet_ntop(AF_INET, bytes_.data() + 12, text, sizeof text);
  else ::inet_ntop(AF_INET6, bytes_.data(), text, sizeof text);
  return text;
}

size_t IpAddressHash::operator()(const IpAddress& address) const {
  uint64_t high, low;
  std::memcpy(&high, address.bytes().data(), 8);
  std::memcpy(&low, address.bytes().data() + 8, 8);
  // The high half is multiplied by an odd constant before the XOR, so swapping the two halves does
  // not give the same hash.
  return std::hash<uint64_t>()(high * 0x9e3779b97f4a7c15ULL ^ low);
}

std::optional<AddressRange> AddressRange::Parse(std::string_view text) {
  const size_t slash = text.find('/');
  const std::optional<IpAddress> address = IpAddress::Parse(text.substr(0, slash));
  if (!address) return {};
  const bool mapped_text = address->is_v4() && text.substr(0, slash).find(':') == std::string_view::npos;
  const int family_bits = mapped_text ? 32 : 128;
  int bits = family_bits;
  if (slash != std::string_view::npos) {
    const std::optional<int> prefix = PrefixBits(text.substr(slash + 1), family_bits);
    if (!prefix) return {};
    bits = *prefix;
  }
  if (mapped_text) bits += kMappedBits;
  // Written as an IPv6 range, the mapped IPv4 space must be kept whole: a shorter
  // prefix would take in all of IPv4 and beyond.
  else if (address->is_v4() && bits < kMappedBits) return {};
  IpAddress::Bytes network = address->bytes();
  for (int bit = bits; bit < 128; ++bit) network[bit / 8] &= static_cast<uint8_t>(~(0x80u >> (bit % 8)));
  return AddressRange(IpAddress::FromBytes(network), bits);
}

bool AddressRange::Contains(const IpAddress& address) const {
  const int whole_bytes = prefix_bits_ / 8;
  if (std::memcmp(address.bytes().data(), network_.bytes().data(), whole_bytes) != 0) return false;
  const int rest = prefix_bits_ % 8;
  if (rest == 0) return true;
  // For IPv4 /20 the prefix is 116 bits: 14 whole bytes, rest 4, mask 0xf0. The network byte
  // already has its host bits cleared, so it needs no mask.
  const uint8_t mask = static_cast<uint8_t>(0xff00u >> rest);
  return (address.bytes()[whole_bytes] & mask) == network_.bytes()[whole_bytes];
}

std::string AddressRange::ToString() const {
  const bool v4 = network_.is_v4() && prefix_bits_ >= kMappedBits;
  const int bits = v4 ? prefix_bits_ - kMappedBits : prefix_bits_;
  return network_.ToString() + "/" + std::to_string(bits);
}

}  // namespace tolmara
