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
  // Reads and discards every datagram waiting; RADIUS handling comes later.
  void DiscardPending();

  ~RadiusSocket();
  RadiusSocket(const RadiusSocket&) = delete;
  RadiusSocket& operator=(const RadiusSocket&) = delete;

 private:
  explicit RadiusSocket(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace tolmara::daemon
