// The UDP socket on which the daemon answers RADIUS, bound on all addresses and
// shared by the workers.
#pragma once
#include <netinet/in.h>

#include <cstdint>
#include <memory>
#include <string>

#include "daemon/peer.h"

namespace tolmara::daemon {

class RadiusSocket {
 public:
  // Binds UDP PORT on every IPv4 address, without address reuse, so that the
  // console's port test fails while the daemon runs. Null with *error on failure.
  static std::unique_ptr<RadiusSocket> Bind(int port, std::string* error);

  // One worker's receiving end, reused from datagram to datagram.
  struct Inbox {
    std::string datagram;
    sockaddr_in peer{};
  };

  int fd() const { return fd_; }
  // Answers one waiting datagram with what ANSWER(datagram, source address,
  // source port) makes of it (nothing when empty), address and port in host
  // byte order; false when none was waiting. One at a time, so that a worker
  // looks at its stop flag between datagrams however fast they come.
  template <typename Answer>
  bool AnswerOne(Inbox& inbox, Answer&& answer) {
    if (!Receive(inbox)) return false;
    const std::string response = answer(inbox.datagram, ntohl(inbox.peer.sin_addr.s_addr), ntohs(inbox.peer.sin_port));
    if (!response.empty()) Send(response, inbox.peer);
    return true;
  }

  // Sends DATAGRAM to PEER, from any thread.
  void SendTo(const std::string& datagram, const Peer& peer);

  // Frees the port at once while a late worker may still hold the descriptor:
  // /dev/null takes the number over, so that worker meets an error rather than
  // whatever file would be opened under the same number next.
  void ReleasePort();

  ~RadiusSocket();
  RadiusSocket(const RadiusSocket&) = delete;
  RadiusSocket& operator=(const RadiusSocket&) = delete;

 private:
  explicit RadiusSocket(int fd) : fd_(fd) {}
  bool Receive(Inbox& inbox);
  void Send(const std::string& datagram, const sockaddr_in& peer);
  int fd_;
};

}  // namespace tolmara::daemon
