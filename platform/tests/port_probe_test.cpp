#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/port_probe.h"

namespace tolmara::platform {
namespace {

// Binds a UDP socket on an ephemeral port of the loopback address and returns the port.
int HoldUdpPort(int* fd) {
  *fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::bind(*fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  ::getsockname(*fd, reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin_port);
}

TEST(PortProbeTest, PortHeldByAnotherSocketIsNotFreeUntilReleased) {
  int fd;
  const int port = HoldUdpPort(&fd);
  EXPECT_FALSE(IsPortFree(port));
  EXPECT_FALSE(IsPortFree(port + 65536)) << "only the low 16 bits count";
  ::close(fd);
  EXPECT_TRUE(IsPortFree(port));
}

}  // namespace
}  // namespace tolmara::platform
