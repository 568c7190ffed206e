#include "port_probe.h"

#include <unistd.h>

#include "platform/socket_address.h"

namespace tolmara::platform {

bool IsPortFree(int port) {
  const int fd = BindUdpPort(port, 0);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace tolmara::platform
