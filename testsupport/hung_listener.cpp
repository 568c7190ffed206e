/*
 * Runs a loopback TCP listener whose background thread accepts connections into a mutex-guarded
 * list and never reads or writes them. The constructor binds, listens and opens a wake pipe before
 * it starts the thread. Close() writes one byte to that pipe so the thread's poll returns, joins
 * the thread, then drains and closes each accepted socket. The destructor also calls Close(),
 * which returns at once after the first call.
 */
#include "testsupport/hung_listener.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace tolmara::testing {

HungListener::HungListener(int port) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listener_ < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  // Takes over a port that a server has just left, its connections still in TIME_WAIT.
  const int on = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // getsockname reads back the port actually bound, so a PORT of 0 becomes whatever port the
  // kernel chose, stored in port_.
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, SOMAXCONN) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      ::pipe2(wake_, O_CLOEXEC) != 0) {
    const std::string error = std::strerror(errno);
    ::close(listener_);
    // wake_[0] is still -1 when bind, listen or getsockname failed, because pipe2 is the last call
    // in the chain.
    if (wake_[0] >= 0) {
      ::close(wake_[0]);
      ::close(wake_[1]);
    }
    throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + error);
  }
  port_ = ntohs(address.sin_port);
  // The thread starts only after every descriptor is set, because Accept() reads listener_ and
  // wake_[0].
  thread_ = std::thread([this] { Accept(); });
}

HungListener::~HungListener() { Close(); }

size_t HungListener::accepted() const {
  std::lock_guard lock(mutex_);
  return connections_.size();
}

void HungListener::Accept() {
  pollfd waiting[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
  while (true) {
    // An interrupted poll just loops again; any other poll error ends the thread.
    if (::poll(waiting, 2, -1) < 0 && errno != EINTR) return;
    // The wake pipe is checked before the listener, so once Close() has written, the thread
    // returns even when a client is waiting to be accepted.
    if (waiting[1].revents != 0) return;
    if (waiting[0].revents == 0) continue;
    // Non-blocking: a peer that gave up between poll and accept leaves nothing to take.
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (connection < 0) continue;
    std::lock_guard lock(mutex_);
    connections_.push_back(connection);
  }
}

void HungListener::Close() {
  // thread_ is joined only here, so joinable() being false means Close() already ran, and repeated
  // calls, including the destructor's, return here.
  if (!thread_.joinable()) return;
  const char wake = 0;
  while (::write(wake_[1], &wake, 1) < 0 && errno == EINTR) {
  }
  thread_.join();
  ::close(listener_);
  ::close(wake_[0]);
  ::close(wake_[1]);
  listener_ = wake_[0] = wake_[1] = -1;
  std::lock_guard lock(mutex_);
  for (const int connection : connections_) {
    // Unread data would make close() reset the connection; drained, the peer
    // reads a plain end of file.
    char discard[4096];
    while (::read(connection, discard, sizeof discard) > 0) {
    }
    ::close(connection);
  }
  connections_.clear();
}

}  // namespace tolmara::testing
