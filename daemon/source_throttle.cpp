/*
 * Counts Access-Reject log lines per source address under one mutex and restarts each account once
 * its interval has run. When an account that left lines out is reset or flushed, one summary line
 * is logged for it. A new source met while kMaxSources are followed first triggers a flush of
 * ended accounts; if the map is still full, that source is counted in the shared others_ account.
 */
#include "daemon/source_throttle.h"

#include "runtime/vantrel.h"

namespace tolmara::daemon {
namespace {

constexpr char kTag[] = "radius";
constexpr char kOthers[] = "other addresses";

}  // namespace

void SourceThrottle::Summarise(const std::string& source, const Account& account) {
  if (account.left_out == 0) return;
  txtlog(TXTLOG_WARNING, kTag, "%llu Access-Reject lines for requests from %s left out in %lld s",
         static_cast<unsigned long long>(account.left_out), source.c_str(),
         static_cast<long long>(interval_.count()));
}

bool SourceThrottle::Admit(const std::string& source, Clock::time_point now) {
  std::lock_guard<std::mutex> hold(mutex_);
  auto found = accounts_.find(source);
  // Flushing erases accounts whose interval has ended, which may make room for this source.
  if (found == accounts_.end() && accounts_.size() >= kMaxSources) FlushLocked(now, false);
  const bool shared = found == accounts_.end() && accounts_.size() >= kMaxSources;
  if (!shared && found == accounts_.end()) found = accounts_.emplace(source, Account{now}).first;
  Account& account = shared ? others_ : found->second;
  if (now - account.started >= interval_) {
    Summarise(shared ? kOthers : source, account);
    account = Account{now};
  }
  // With lines_ 5, the first five calls in an interval return true, and the sixth onward return
  // false and count toward the summary.
  if (account.written < lines_) return ++account.written, true;
  ++account.left_out;
  return false;
}

void SourceThrottle::Flush(Clock::time_point now, bool all) {
  std::lock_guard<std::mutex> hold(mutex_);
  FlushLocked(now, all);
}

void SourceThrottle::FlushLocked(Clock::time_point now, bool all) {
  for (auto account = accounts_.begin(); account != accounts_.end();) {
    if (!all && now - account->second.started < interval_) {
      ++account;
      continue;
    }
    Summarise(account->first, account->second);
    account = accounts_.erase(account);
  }
  // others_ is summarised and restarted like any account, and always when ALL.
  if (all || now - others_.started >= interval_) {
    Summarise(kOthers, others_);
    others_ = Account{now};
  }
}

size_t SourceThrottle::followed() {
  std::lock_guard<std::mutex> hold(mutex_);
  return accounts_.size();
}

}  // namespace tolmara::daemon
