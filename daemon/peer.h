// Where a datagram came from, and where it went: the listening socket that took
// it and the address it was sent to, so that the answer leaves from that address
// (the one a client checks) even on a socket bound to every address.
#pragma once
#include <cstdint>

#include "common/ip_address.h"

namespace tolmara::daemon {

struct Peer {
  IpAddress address;
  uint16_t port;  // host byte order
  uint16_t socket = 0;
  IpAddress local{};  // the address the datagram was sent to; :: when unknown
  uint32_t interface = 0;  // the interface it came in on, for link-local addresses
};

}  // namespace tolmara::daemon
