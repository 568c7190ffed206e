/*
 * Checks IsPortFree against UDP sockets held on an ephemeral loopback port, for IPv4 and for IPv6.
 */
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/port_probe.h"

namespace tolmara::platform {
namespace {

// Binds a UDP socket on an ephemeral port of the loopback address of FAMILY and returns the port.
int HoldUdpPort(int family, int* fd) {
  *fd = ::socket(family, SOCK_DGRAM, 0);
  sockaddr_in v4{};
  v4.sin_family = AF_INET;
  v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sockaddr_in6 v6{};
  v6.sin6_family = AF_INET6;
  v6.sin6_addr = in6addr_loopback;
  sockaddr* address = family == AF_INET ? reinterpret_cast<sockaddr*>(&v4) : reinterpret_cast<sockaddr*>(&v6);
  socklen_t length = family == AF_INET ? sizeof v4 : sizeof v6;
  // Port 0 in the zeroed address asks the kernel for an ephemeral port, which getsockname then
  // reads back into the same structure.
  EXPECT_EQ(::bind(*fd, address, length), 0);
  ::getsockname(*fd, address, &length);
  return ntohs(family == AF_INET ? v4.sin_port : v6.sin6_port);
}

TEST(PortProbeTest, PortHeldByAnotherSocketOfEitherFamilyIsNotFreeUntilReleased) {
  for (int family : {AF_INET, AF_INET6}) {
    int fd;
    const int port = HoldUdpPort(family, &fd);
    EXPECT_FALSE(IsPortFree(port)) << family;
    // port + 65536 has the same low 16 bits, so it must be reported busy as well.
    EXPECT_FALSE(IsPortFree(port + 65536)) << "only the low 16 bits count";
    ::close(fd);
    EXPECT_TRUE(IsPortFree(port)) << family;
  }
}

}  // namespace
}  // namespace tolmara::platform
