/*
 * Binds one nonblocking UDP socket per listening address and asks each to report the destination
 * address and interface of every datagram. Receive tries the sockets in turn, starting at the
 * Inbox's next index, and fills a Peer with the sender, the socket's index and the reported local
 * address. SendTo answers through the socket at that index. When a local address was recorded, it
 * pins the source with a packet-info control message, and if the kernel refuses that message it
 * sends once more without it. ReleasePort points every descriptor at /dev/null while the object
 * still lives, and the destructor closes the descriptors.
 */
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
socklen_t SocketAddressOf(const IpAddress& address, uint16_t port, bool v6, uint32_t scope, sockaddr_storage* out) {
  // Zeroing leaves sin_zero, sin6_flowinfo and any padding at zero, since only family, address,
  // port and scope are set below.
  std::memset(out, 0, sizeof *out);
  // V6 is the socket's family, not necessarily ADDRESS's, so the structure built always matches
  // the descriptor it is passed with.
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
  // SendTo passes the receiving interface here, which a link-local IPv6 peer needs; Bind passes 0.
  v6_address->sin6_scope_id = scope;
  return sizeof *v6_address;
}

// Room for either family's packet information.
union ControlBuffer {
  char bytes[CMSG_SPACE(sizeof(in6_pktinfo))];
  // Gives the bytes cmsghdr alignment, which CMSG_FIRSTHDR and the header written in SendTo rely
  // on.
  cmsghdr align;
};

// The destination address and interface the kernel reported for a datagram.
void ReadPacketInfo(msghdr& message, Peer* peer) {
  // Every control message is checked and fields are only overwritten, so without packet
  // information the Peer keeps the values Receive gave it.
  for (cmsghdr* part = CMSG_FIRSTHDR(&message); part != nullptr; part = CMSG_NXTHDR(&message, part)) {
    if (part->cmsg_level == IPPROTO_IP && part->cmsg_type == IP_PKTINFO) {
      in_pktinfo info;
      std::memcpy(&info, CMSG_DATA(part), sizeof info);
      // The local address to answer from (for a broadcast, the interface's own).
      peer->local = IpAddress::FromV4(ntohl(info.ipi_spec_dst.s_addr));
      peer->interface = static_cast<uint32_t>(info.ipi_ifindex);
    } else if (part->cmsg_level == IPPROTO_IPV6 && part->cmsg_type == IPV6_PKTINFO) {
      in6_pktinfo info;
      std::memcpy(&info, CMSG_DATA(part), sizeof info);
      IpAddress::Bytes bytes;
      std::memcpy(bytes.data(), &info.ipi6_addr, 16);
      peer->local = IpAddress::FromBytes(bytes);
      peer->interface = info.ipi6_ifindex;
    }
  }
}

// Asks the kernel to tell each datagram's destination address.
bool ReportDestinations(int fd, bool v6) {
  // Without this no packet-info message arrives, peer->local stays unset and SendTo leaves the
  // source address to the kernel.
  const int on = 1;
  return v6 ? ::setsockopt(fd, IPPROTO_IPV6, IPV6_RECVPKTINFO, &on, sizeof on) == 0
            : ::setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) == 0;
}

}  // namespace

std::unique_ptr<RadiusSocket> RadiusSocket::Bind(const std::vector<IpAddress>& addresses, int port,
                                                 std::vector<std::string>* warnings, std::string* error) {
  // Built with new because the constructor is private.
  std::unique_ptr<RadiusSocket> socket(new RadiusSocket());
  for (const IpAddress& address : addresses) {
    sockaddr_storage bound;
    const bool v6 = !address.is_v4();
    const socklen_t length = SocketAddressOf(address, static_cast<uint16_t>(port), v6, 0, &bound);
    const int fd = platform::BindUdpAddress(reinterpret_cast<const sockaddr*>(&bound), length, SOCK_NONBLOCK);
    if (fd < 0 && errno == EAFNOSUPPORT && v6) {
      warnings->push_back("no IPv6 on this host: not listening on " + address.ToString());
      continue;
    }
    if (fd < 0 || !ReportDestinations(fd, v6)) {
      *error = "cannot bind UDP port " + std::to_string(port) + " on " + address.ToString() + ": " +
               std::strerror(errno);
      // Sockets bound earlier are closed by the destructor when the returned null drops socket.
      if (fd >= 0) ::close(fd);
      return nullptr;
    }
    // fds_ and v6_ grow together, and their shared index becomes Peer.socket.
    socket->fds_.push_back(fd);
    socket->v6_.push_back(v6);
  }
  // Reached with no socket when ADDRESSES is empty or every address was skipped.
  if (socket->fds_.empty()) {
    *error = "no address to listen on";
    return nullptr;
  }
  return socket;
}

bool RadiusSocket::Receive(Inbox& inbox, Peer* peer) {
  // A datagram longer than 4096 bytes is cut to this size.
  char packet[4096];
  // Each socket is tried at most once per call, so false means none gave a usable datagram.
  for (size_t tried = 0; tried < fds_.size(); ++tried) {
    const size_t index = inbox.next % fds_.size();
    iovec data{packet, sizeof packet};
    ControlBuffer control;
    msghdr message{};
    message.msg_name = &inbox.from;
    message.msg_namelen = sizeof inbox.from;
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control.bytes;
    message.msg_controllen = sizeof control.bytes;
    const ssize_t got = ::recvmsg(fds_[index], &message, MSG_DONTWAIT);
    // Taken grows only for a received datagram, and next moves on after a failed read or every
    // kTurn-th datagram: with kTurn 16, a busy socket yields 15 in a row and the 16th moves the
    // start on.
    if (got < 0 || ++inbox.taken % kTurn == 0) ++inbox.next;
    if (got < 0) continue;
    const std::optional<IpAddress> address = IpAddress::FromSocketAddress(inbox.from);
    // A sender whose address cannot be read is skipped, though its datagram has already counted
    // toward the turn.
    if (!address) continue;
    inbox.datagram.assign(packet, static_cast<size_t>(got));
    const auto& from = inbox.from;
    const uint16_t port = from.ss_family == AF_INET ? reinterpret_cast<const sockaddr_in&>(from).sin_port
                                                    : reinterpret_cast<const sockaddr_in6&>(from).sin6_port;
    *peer = Peer{*address, ntohs(port), static_cast<uint16_t>(index)};
    ReadPacketInfo(message, peer);
    return true;
  }
  return false;
}

void RadiusSocket::SendTo(const std::string& datagram, const Peer& peer) {
  // An index beyond this object's sockets sends nothing.
  if (peer.socket >= fds_.size()) return;
  const bool v6 = v6_[peer.socket];
  sockaddr_storage to;
  const socklen_t length = SocketAddressOf(peer.address, peer.port, v6, peer.interface, &to);
  // iovec takes a non-const pointer; sendmsg only reads through it.
  iovec data{const_cast<char*>(datagram.data()), datagram.size()};
  ControlBuffer control{};
  msghdr message{};
  message.msg_name = &to;
  message.msg_namelen = length;
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  if (peer.local != IpAddress()) {  // the answer leaves from the address the request was sent to
    message.msg_control = control.bytes;
    cmsghdr* part = reinterpret_cast<cmsghdr*>(control.bytes);
    if (v6) {
      in6_pktinfo info{};
      std::memcpy(&info.ipi6_addr, peer.local.bytes().data(), 16);
      // The interface goes with the address here; the IPv4 branch leaves ipi_ifindex at 0 and sets
      // only the source.
      info.ipi6_ifindex = peer.interface;
      *part = cmsghdr{CMSG_LEN(sizeof info), IPPROTO_IPV6, IPV6_PKTINFO};
      std::memcpy(CMSG_DATA(part), &info, sizeof info);
      message.msg_controllen = CMSG_SPACE(sizeof info);
    } else {
      in_pktinfo info{};
      info.ipi_spec_dst.s_addr = htonl(peer.local.v4());
      *part = cmsghdr{CMSG_LEN(sizeof info), IPPROTO_IP, IP_PKTINFO};
      std::memcpy(CMSG_DATA(part), &info, sizeof info);
      message.msg_controllen = CMSG_SPACE(sizeof info);
    }
  }
  // An address gone since the request came costs the source choice, not the answer.
  if (::sendmsg(fds_[peer.socket], &message, MSG_DONTWAIT) < 0 && message.msg_controllen > 0 &&
      (errno == EINVAL || errno == EADDRNOTAVAIL)) {
    // The retry sends without a chosen source, and its own failure is not reported.
    message.msg_control = nullptr;
    message.msg_controllen = 0;
    ::sendmsg(fds_[peer.socket], &message, MSG_DONTWAIT);
  }
}

void RadiusSocket::ReleasePort() {
  const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd < 0) return;
  // dup2 closes each socket, which frees the port, and reuses its number for /dev/null; the
  // destructor later closes these duplicates.
  for (int fd : fds_) ::dup2(null_fd, fd);
  ::close(null_fd);
}

RadiusSocket::~RadiusSocket() {
  for (int fd : fds_) ::close(fd);
}

}  // namespace tolmara::daemon
