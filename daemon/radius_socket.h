// The UDP socket on which the daemon answers RADIUS, bound on all addresses.
#pragma once
#include <memory>
#include <string>

namespace tolmara::daemon {

class RadiusSocket {
 public:
  // Binds UDP PORT on every IPv4 address, without address reuse, so that the
  // console's port test fails while the daemon runs. Null with *error on failure.
  static std::unique_ptr<RadiusSocket> Bind(int port, std::string* error);

  int fd() const { return fd_; }
  // Answers every datagram waiting with what ANSWER makes of it and of its
  // sender's address (nothing when empty).
  template <typename Answer>
  void AnswerPending(Answer&& answer) {
    std::string datagram, peer;
    while (Receive(&datagram, &peer)) {
      const std::string response = answer(datagram, AddressText(peer));
      if (!response.empty()) Send(response, peer);
    }
  }

  ~RadiusSocket();
  RadiusSocket(const RadiusSocket&) = delete;
  RadiusSocket& operator=(const RadiusSocket&) = delete;

 private:
  explicit RadiusSocket(int fd) : fd_(fd) {}
  bool Receive(std::string* datagram, std::string* peer);
  static std::string AddressText(const std::string& peer);  // dotted IPv4, without the port
  void Send(const std::string& datagram, const std::string& peer);
  int fd_;
};

}  // namespace tolmara::daemon
