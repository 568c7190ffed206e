// Where a datagram came from.
#pragma once
#include <cstdint>

namespace tolmara::daemon {

// Both in host byte order.
struct Peer {
  uint32_t address;
  uint16_t port;
};

}  // namespace tolmara::daemon
