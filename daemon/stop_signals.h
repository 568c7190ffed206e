// SIGINT and SIGTERM as a readable descriptor, so that a daemon run in the
// foreground stops as cleanly as one asked through its stop event.
#pragma once

namespace tolmara::daemon {

class StopSignals {
 public:
  StopSignals();  // blocks the signals and opens the descriptor
  ~StopSignals();
  int fd() const { return fd_; }
  bool Received();  // consumes a pending signal

  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  int fd_;
};

}  // namespace tolmara::daemon
