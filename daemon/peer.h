// Where a datagram came from, and which of the listening sockets took it, so
// that the answer leaves from the address the client sent to.
#pragma once
#include <cstdint>

#include "common/ip_address.h"

namespace tolmara::daemon {

struct Peer {
  IpAddress address;
  uint16_t port;  // host byte order
  uint8_t socket = 0;
};

}  // namespace tolmara::daemon
