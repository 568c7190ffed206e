// The Access-Reject lines one source address can cause: the first LINES of each
// interval are written, the rest only counted, and one line per interval says how
// many were left out, so that a flood from one address cannot push out of the
// log what others did. At most kMaxSources addresses are followed at once;
// beyond them, every other address shares one account.
#pragma once
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace tolmara::daemon {

class SourceThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr size_t kMaxSources = 4096;

  SourceThrottle(int lines, std::chrono::seconds interval) : lines_(lines), interval_(interval) {}

  // True when a line about a request from SOURCE may be written now. The count
  // of the source's previous interval, when lines were left out, is written first.
  bool Admit(const std::string& source, Clock::time_point now = Clock::now());
  // Writes the counts of the intervals that have ended and forgets their sources;
  // of every interval, ended or not, when ALL (at the stop).
  void Flush(Clock::time_point now = Clock::now(), bool all = false);
  size_t followed();

 private:
  struct Account {
    Clock::time_point started;
    int written = 0;
    uint64_t left_out = 0;
  };
  void Summarise(const std::string& source, const Account& account);
  void FlushLocked(Clock::time_point now, bool all);

  const int lines_;
  const std::chrono::seconds interval_;
  std::mutex mutex_;
  std::unordered_map<std::string, Account> accounts_;
  Account others_;
};

}  // namespace tolmara::daemon
