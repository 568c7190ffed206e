// The RADIUS clients the daemon answers: IPv4 and IPv6 addresses and ranges from
// the [Clients] section. Without that section every source is answered.
#pragma once
#include <string>
#include <vector>

#include "common/ip_address.h"

namespace tolmara::daemon {

class ClientList {
 public:
  static ClientList Everyone() { return ClientList(false, {}); }
  static ClientList Only(std::vector<AddressRange> ranges) { return ClientList(true, std::move(ranges)); }

  bool restricted() const { return restricted_; }
  size_t size() const { return ranges_.size(); }
  bool Contains(const IpAddress& address) const;

 private:
  ClientList(bool restricted, std::vector<AddressRange> ranges) : restricted_(restricted), ranges_(std::move(ranges)) {}
  bool restricted_;
  std::vector<AddressRange> ranges_;
};

}  // namespace tolmara::daemon
