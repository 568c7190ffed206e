#include "daemon/radius_socket.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tolmara::daemon {

std::unique_ptr<RadiusSocket> RadiusSocket::Bind(int port, std::string* error) {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    *error = std::string("cannot create a UDP socket: ") + std::strerror(errno);
    return nullptr;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    *error = "cannot bind UDP port " + std::to_string(port) + ": " + std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<RadiusSocket>(new RadiusSocket(fd));
}

bool RadiusSocket::Receive(Inbox& inbox) {
  char packet[4096];
  socklen_t peer_length = sizeof inbox.peer;
  const ssize_t got = ::recvfrom(fd_, packet, sizeof packet, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&inbox.peer),
                                 &peer_length);
  if (got < 0) return false;
  inbox.datagram.assign(packet, static_cast<size_t>(got));
  return true;
}

void RadiusSocket::Send(const std::string& datagram, const sockaddr_in& peer) {
  ::sendto(fd_, datagram.data(), datagram.size(), MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
}

RadiusSocket::~RadiusSocket() { ::close(fd_); }

}  // namespace tolmara::daemon
