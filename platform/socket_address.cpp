/*
 * Builds Unix socket addresses and binds UDP sockets. MakeUnixAddress fills a sockaddr_un and its
 * exact length, turning a leading '@' into the NUL byte that marks an abstract name.
 * BindUdpAddress opens a close-on-exec datagram socket and limits an IPv6 one to IPv6, and
 * BindUdpPort uses it for the IPv4 wildcard.
 */
#include "platform/socket_address.h"

#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace tolmara::platform {

bool MakeUnixAddress(const std::string& path, sockaddr_un* address, socklen_t* length) {
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  // A path may take at most one byte less than sun_path, so the zeroed byte after it always serves
  // as its terminator.
  if (path.empty() || path.size() >= sizeof address->sun_path) return false;
  std::memcpy(address->sun_path, path.data(), path.size());
  const bool abstract = path[0] == '@';
  if (abstract) address->sun_path[0] = '\0';
  // An abstract name is exactly its bytes; a path carries its terminating NUL.
  *length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + (abstract ? 0 : 1));
  return true;
}

int BindUdpAddress(const sockaddr* address, socklen_t length, int type_flags) {
  const int fd = ::socket(address->sa_family, SOCK_DGRAM | SOCK_CLOEXEC | type_flags, 0);
  if (fd < 0) return -1;
  // IPv4 has sockets of its own, so that "0.0.0.0" and "::" can both be listed.
  const int v6_only = 1;
  if ((address->sa_family == AF_INET6 && ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &v6_only, sizeof v6_only) != 0) ||
      ::bind(fd, address, length) != 0) {
    // errno is saved because close may overwrite it, so the caller still sees why setsockopt or
    // bind failed.
    const int failure = errno;
    ::close(fd);
    errno = failure;
    return -1;
  }
  return fd;
}

int BindUdpPort(int port, int type_flags) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  // Only the low 16 bits of port count, so 65536 + p binds port p.
  address.sin_port = htons(static_cast<uint16_t>(port & 0xFFFF));
  return BindUdpAddress(reinterpret_cast<const sockaddr*>(&address), sizeof address, type_flags);
}

}  // namespace tolmara::platform
