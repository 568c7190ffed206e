// A named manual-reset event: its creator waits on it, anyone with the right may set it.
//
// NAME is a Unix datagram socket bound at <object dir>/NAME.event (mode 0600);
// setting the event sends one byte to it.
#pragma once
#include <memory>
#include <string>

namespace tolmara::platform {

enum class EventOpenResult { kSet, kMissing, kAccessDenied };

class NamedEvent {
 public:
  // Creates NAME; a stale path left by a dead creator is replaced. Fails while
  // another live creator owns NAME.
  static std::unique_ptr<NamedEvent> Create(const std::string& name, std::string* error);

  // Opens NAME with the right to set it and sets it.
  static EventOpenResult Set(const std::string& name);

  // Waits up to timeout_ms (negative: without limit). Once set it stays set.
  bool Wait(int timeout_ms);
  bool IsSet() { return Wait(0); }

  // Readable when a set may have arrived, for callers that wait on several things.
  int wait_fd() const { return fd_; }

  ~NamedEvent();
  NamedEvent(const NamedEvent&) = delete;
  NamedEvent& operator=(const NamedEvent&) = delete;

 private:
  NamedEvent(int fd, std::string path, unsigned long inode)
      : fd_(fd), path_(std::move(path)), inode_(inode) {}
  bool Drain();

  int fd_;
  std::string path_;
  unsigned long inode_;
  bool set_ = false;
};

}  // namespace tolmara::platform
