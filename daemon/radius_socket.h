// The UDP sockets on which the daemon answers RADIUS, one per listening address,
// shared by the workers. An answer leaves from the socket its request came in on.
#pragma once
#include <sys/socket.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/ip_address.h"
#include "daemon/peer.h"

namespace tolmara::daemon {

class RadiusSocket {
 public:
  // Binds UDP PORT on each of ADDRESSES (0.0.0.0 and :: for every address of
  // their family), without address reuse, so that the console's port test fails
  // while the daemon runs. Null with *error naming the address on failure. An
  // IPv6 address on a host without IPv6 is left out with a line in *warnings,
  // so long as another address is bound.
  static std::unique_ptr<RadiusSocket> Bind(const std::vector<IpAddress>& addresses, int port,
                                            std::vector<std::string>* warnings, std::string* error);

  // One worker's receiving end, reused from datagram to datagram.
  struct Inbox {
    std::string datagram;
    sockaddr_storage from{};
    // The socket looked at first: the one that last had a datagram, so that a busy
    // one costs no empty look at the others, but another's turn every kTurn
    // datagrams, so that a flood on one cannot starve them.
    size_t next = 0;
    size_t taken = 0;
  };

  const std::vector<int>& fds() const { return fds_; }
  // Answers one waiting datagram with what ANSWER(datagram, peer) makes of it
  // (nothing when empty); false when none was waiting. One at a time, so that a
  // worker looks at its stop flag between datagrams however fast they come.
  template <typename Answer>
  bool AnswerOne(Inbox& inbox, Answer&& answer) {
    Peer peer{};
    if (!Receive(inbox, &peer)) return false;
    const std::string response = answer(inbox.datagram, peer);
    if (!response.empty()) SendTo(response, peer);
    return true;
  }

  // Sends DATAGRAM to PEER through the socket it came in on, from any thread.
  void SendTo(const std::string& datagram, const Peer& peer);

  // Frees the port at once while a late worker may still hold the descriptors:
  // /dev/null takes the numbers over, so that worker meets an error rather than
  // whatever file would be opened under the same number next.
  void ReleasePort();

  ~RadiusSocket();
  RadiusSocket(const RadiusSocket&) = delete;
  RadiusSocket& operator=(const RadiusSocket&) = delete;

 private:
  static constexpr size_t kTurn = 16;
  RadiusSocket() = default;
  bool Receive(Inbox& inbox, Peer* peer);
  std::vector<int> fds_;
  std::vector<bool> v6_;  // per socket: an IPv6 one
};

}  // namespace tolmara::daemon
