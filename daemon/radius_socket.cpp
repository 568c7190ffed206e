#include "daemon/radius_socket.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/socket_address.h"

namespace tolmara::daemon {

std::unique_ptr<RadiusSocket> RadiusSocket::Bind(int port, std::string* error) {
  const int fd = platform::BindUdpPort(port, SOCK_NONBLOCK);
  if (fd < 0) {
    *error = "cannot bind UDP port " + std::to_string(port) + ": " + std::strerror(errno);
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

void RadiusSocket::SendTo(const std::string& datagram, const Peer& peer) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(peer.address);
  address.sin_port = htons(peer.port);
  Send(datagram, address);
}

void RadiusSocket::ReleasePort() {
  const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd < 0) return;
  ::dup2(null_fd, fd_);
  ::close(null_fd);
}

RadiusSocket::~RadiusSocket() { ::close(fd_); }

}  // namespace tolmara::daemon
