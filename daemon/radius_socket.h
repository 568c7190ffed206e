// The UDP socket on which the daemon answers RADIUS, bound on all addresses.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace tolmara::daemon {

class RadiusSocket {
 public:
  // Binds UDP PORT on every IPv4 address, without address reuse, so that the
  // console's port test fails while the daemon runs. Null with *error on failure.
  static std::unique_ptr<RadiusSocket> Bind(int port, std::string* error);

  int fd() const { return fd_; }
  // Answers every datagram waiting with what ANSWER(datagram, source address,
  // source port) makes of it (nothing when empty); address and port in host byte order.
  template <typename Answer>
  void AnswerPending(Answer&& answer) {
    std::string datagram, peer;
    while (Receive(&datagram, &peer)) {
      const std::string response = answer(datagram, PeerAddress(peer), PeerPort(peer));
      if (!response.empty()) Send(response, peer);
    }
  }

  ~RadiusSocket();
  RadiusSocket(const RadiusSocket&) = delete;
  RadiusSocket& operator=(const RadiusSocket&) = delete;

 private:
  explicit RadiusSocket(int fd) : fd_(fd) {}
  bool Receive(std::string* datagram, std::string* peer);
  static uint32_t PeerAddress(const std::string& peer);
  static uint16_t PeerPort(const std::string& peer);
  void Send(const std::string& datagram, const std::string& peer);
  int fd_;
};

}  // namespace tolmara::daemon
