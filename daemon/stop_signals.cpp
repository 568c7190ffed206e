/*
 * Blocks SIGINT and SIGTERM for the calling thread and reads them from a nonblocking signalfd
 * instead; the destructor closes the descriptor and unblocks them.
 */
#include "daemon/stop_signals.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace tolmara::daemon {
namespace {

sigset_t StopSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

StopSignals::StopSignals() {
  sigset_t set = StopSet();
  ::sigprocmask(SIG_BLOCK, &set, nullptr);
  fd_ = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
}

StopSignals::~StopSignals() {
  if (fd_ >= 0) ::close(fd_);
  sigset_t set = StopSet();
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

bool StopSignals::Received() {
  signalfd_siginfo info;
  // False when the descriptor failed to open or no signal is pending; the nonblocking read never
  // waits.
  return fd_ >= 0 && ::read(fd_, &info, sizeof info) == sizeof info;
}

}  // namespace tolmara::daemon
