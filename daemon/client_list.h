// The RADIUS clients the daemon answers: IPv4 addresses and CIDR ranges from
// the [Clients] section. Without that section every source is answered.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tolmara::daemon {

struct AddressRange {
  uint32_t network;  // host byte order, host bits cleared
  uint32_t mask;
};

// "192.0.2.7" or "192.0.2.0/24"; false for anything else.
bool ParseAddressRange(const std::string& text, AddressRange* range);

class ClientList {
 public:
  static ClientList Everyone() { return ClientList(false, {}); }
  static ClientList Only(std::vector<AddressRange> ranges) { return ClientList(true, std::move(ranges)); }

  bool restricted() const { return restricted_; }
  size_t size() const { return ranges_.size(); }
  // ADDRESS in host byte order.
  bool Contains(uint32_t address) const;

 private:
  ClientList(bool restricted, std::vector<AddressRange> ranges) : restricted_(restricted), ranges_(std::move(ranges)) {}
  bool restricted_;
  std::vector<AddressRange> ranges_;
};

}  // namespace tolmara::daemon
