#include "daemon/radius_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/socket_address.h"

namespace tolmara::daemon {
namespace {

// The socket address of ADDRESS and PORT in the family of the socket it goes through.
socklen_t SocketAddressOf(const IpAddress& address, uint16_t port, bool v6, sockaddr_storage* out) {
  std::memset(out, 0, sizeof *out);
  if (!v6) {
    auto* v4 = reinterpret_cast<sockaddr_in*>(out);
    v4->sin_family = AF_INET;
    v4->sin_addr.s_addr = htonl(address.v4());
    v4->sin_port = htons(port);
    return sizeof *v4;
  }
  auto* v6_address = reinterpret_cast<sockaddr_in6*>(out);
  v6_address->sin6_family = AF_INET6;
  std::memcpy(&v6_address->sin6_addr, address.bytes().data(), 16);
  v6_address->sin6_port = htons(port);
  return sizeof *v6_address;
}

}  // namespace

std::unique_ptr<RadiusSocket> RadiusSocket::Bind(const std::vector<IpAddress>& addresses, int port,
                                                 std::vector<std::string>* warnings, std::string* error) {
  std::unique_ptr<RadiusSocket> socket(new RadiusSocket());
  for (const IpAddress& address : addresses) {
    sockaddr_storage bound;
    const socklen_t length = SocketAddressOf(address, static_cast<uint16_t>(port), !address.is_v4(), &bound);
    const int fd = platform::BindUdpAddress(reinterpret_cast<const sockaddr*>(&bound), length, SOCK_NONBLOCK);
    if (fd < 0 && errno == EAFNOSUPPORT && !address.is_v4()) {
      warnings->push_back("no IPv6 on this host: not listening on " + address.ToString());
      continue;
    }
    if (fd < 0) {
      *error = "cannot bind UDP port " + std::to_string(port) + " on " + address.ToString() + ": " +
               std::strerror(errno);
      return nullptr;
    }
    socket->fds_.push_back(fd);
    socket->v6_.push_back(!address.is_v4());
  }
  if (socket->fds_.empty()) {
    *error = "no address to listen on";
    return nullptr;
  }
  return socket;
}

bool RadiusSocket::Receive(Inbox& inbox, Peer* peer) {
  char packet[4096];
  for (size_t tried = 0; tried < fds_.size(); ++tried) {
    const size_t index = inbox.next % fds_.size();
    socklen_t from_length = sizeof inbox.from;
    const ssize_t got = ::recvfrom(fds_[index], packet, sizeof packet, MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&inbox.from), &from_length);
    if (got < 0 || ++inbox.taken % kTurn == 0) ++inbox.next;
    if (got < 0) continue;
    const std::optional<IpAddress> address = IpAddress::FromSocketAddress(inbox.from);
    if (!address) continue;
    inbox.datagram.assign(packet, static_cast<size_t>(got));
    const auto& from = inbox.from;
    const uint16_t port = from.ss_family == AF_INET ? reinterpret_cast<const sockaddr_in&>(from).sin_port
                                                    : reinterpret_cast<const sockaddr_in6&>(from).sin6_port;
    *peer = Peer{*address, ntohs(port), static_cast<uint8_t>(index)};
    return true;
  }
  return false;
}

void RadiusSocket::SendTo(const std::string& datagram, const Peer& peer) {
  if (peer.socket >= fds_.size()) return;
  sockaddr_storage to;
  const socklen_t length = SocketAddressOf(peer.address, peer.port, v6_[peer.socket], &to);
  ::sendto(fds_[peer.socket], datagram.data(), datagram.size(), MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&to),
           length);
}

void RadiusSocket::ReleasePort() {
  const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd < 0) return;
  for (int fd : fds_) ::dup2(null_fd, fd);
  ::close(null_fd);
}

RadiusSocket::~RadiusSocket() {
  for (int fd : fds_) ::close(fd);
}

}  // namespace tolmara::daemon
