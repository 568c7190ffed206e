/*
 * Tests whether a UDP port is free by binding it on both address families, then releasing both
 * sockets.
 */
#include "port_probe.h"

#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>

#include "platform/socket_address.h"

namespace tolmara::platform {

bool IsPortFree(int port) {
  const int v4 = BindUdpPort(port, 0);
  if (v4 < 0) return false;
  sockaddr_in6 any6{};
  any6.sin6_family = AF_INET6;
  any6.sin6_addr = in6addr_any;
  any6.sin6_port = htons(static_cast<uint16_t>(port & 0xFFFF));
  const int v6 = BindUdpAddress(reinterpret_cast<const sockaddr*>(&any6), sizeof any6, 0);
  // An IPv6 bind failing with EAFNOSUPPORT means the host lacks IPv6, so it does not make the port
  // count as taken.
  const bool free = v6 >= 0 || errno == EAFNOSUPPORT;
  ::close(v4);
  if (v6 >= 0) ::close(v6);
  return free;
}

}  // namespace tolmara::platform
