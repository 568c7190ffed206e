/*
 * Implements a named event as a Unix datagram socket: the creator binds the path and reads from
 * it, and each setter connects, sends one byte and closes. Create treats a path that accepts a
 * connection as owned by a live creator and any other as stale. Wait drains queued bytes into the
 * sticky set_ flag, so one byte keeps the event set for the object's life.
 */
#include "named_event.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "object_dir.h"
#include "socket_address.h"

namespace tolmara::platform {
namespace {

// Connects a datagram socket to PATH; returns the socket or -errno.
int ConnectTo(const std::string& path) {
  sockaddr_un address;
  socklen_t length = 0;
  // Failures are returned as negative errno values, which lets Set tell a refused permission apart
  // from a missing or dead event.
  if (!MakeUnixAddress(path, &address, &length)) return -ENAMETOOLONG;
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -errno;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
    int failure = errno;
    ::close(fd);
    return -failure;
  }
  return fd;
}

unsigned long InodeOf(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

}  // namespace

std::unique_ptr<NamedEvent> NamedEvent::Create(const std::string& name, std::string* error) {
  if (!EnsureObjectDirectory(error)) return nullptr;
  const std::string path = ObjectPath(name, "event");
  sockaddr_un address;
  socklen_t length = 0;
  if (!MakeUnixAddress(path, &address, &length)) {
    *error = path + ": path too long";
    return nullptr;
  }
  // A successful connect shows that a live socket is bound at the path; any failure to connect
  // falls through to replacing it.
  if (int live = ConnectTo(path); live >= 0) {
    ::close(live);
    *error = path + ": already created by another process";
    return nullptr;
  }
  ::unlink(path.c_str());  // stale: its creator is gone
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::chmod(path.c_str(), 0600) != 0) {
    *error = path + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<NamedEvent>(new NamedEvent(fd, path, InodeOf(path)));
}

EventOpenResult NamedEvent::Set(const std::string& name) {
  int fd = ConnectTo(ObjectPath(name, "event"));
  if (fd == -EACCES || fd == -EPERM) return EventOpenResult::kAccessDenied;
  if (fd < 0) return EventOpenResult::kMissing;
  const char byte = 1;
  // A full queue means earlier sets are still pending: the event is set already.
  (void)::send(fd, &byte, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
  ::close(fd);
  return EventOpenResult::kSet;
}

bool NamedEvent::Drain() {
  char bytes[64];
  while (::recv(fd_, bytes, sizeof bytes, MSG_DONTWAIT) > 0) set_ = true;
  return set_;
}

bool NamedEvent::Wait(int timeout_ms) {
  if (Drain()) return true;
  pollfd waiting{fd_, POLLIN, 0};
  // Only EINTR restarts the poll; a timeout and readiness both lead to the final drain, which
  // alone decides the result.
  while (::poll(&waiting, 1, timeout_ms) < 0 && errno == EINTR) {
  }
  return Drain();
}

NamedEvent::~NamedEvent() {
  ::close(fd_);
  // Leave the path alone if a newer creator has already replaced it.
  if (InodeOf(path_) == inode_) ::unlink(path_.c_str());
}

}  // namespace tolmara::platform
