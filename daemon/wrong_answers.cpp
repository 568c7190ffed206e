/*
 * Keeps per-user counts of wrong answers under one mutex, keyed by the folded name. Each record
 * has separate password and code windows and one lockout shared by both. Count creates records and
 * calls MakeRoom first when a new name would go past max_users_. LockedOut and Clear only look
 * records up and never create them.
 */
#include "daemon/wrong_answers.h"

#include <iterator>

namespace tolmara::daemon {
namespace {

// Example: "Alice  " becomes "alice". Only ASCII A–Z are lowered, and bytes above ASCII are kept
// as they are.
std::string Folded(const std::string& user) {
  std::string key = user;
  while (!key.empty() && key.back() == ' ') key.pop_back();
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

}  // namespace

bool WrongAnswers::LockedOut(const std::string& user, Clock::time_point now) {
  std::lock_guard<std::mutex> hold(mutex_);
  const auto found = records_.find(Folded(user));
  return found != records_.end() && now < found->second.locked_until;
}

bool WrongAnswers::Count(const std::string& user, WrongAnswer kind, Clock::time_point now) {
  std::lock_guard<std::mutex> hold(mutex_);
  const std::string key = Folded(user);
  // Only a name not yet followed can push the table past its bound.
  if (records_.find(key) == records_.end() && records_.size() >= max_users_) MakeRoom(now);
  Record& record = records_[key];
  const int which = static_cast<int>(kind);
  record.last = now;
  // The window restarts when the count is zero or the window has passed. Example: with a 3600 s
  // window started at 0 s, a wrong answer at 3600 s begins a new window.
  if (record.wrong[which] == 0 || now - record.window_started[which] >= limits_.window) {
    record.wrong[which] = 0;
    record.window_started[which] = now;
  }
  const int allowed = kind == WrongAnswer::kCode ? limits_.codes : limits_.passwords;
  // During a lockout the counts still grow but Count returns false, so only the answer that starts
  // a lockout returns true.
  if (++record.wrong[which] < allowed || now < record.locked_until) return false;
  record.locked_until = now + limits_.lockout;
  record.wrong[0] = record.wrong[1] = 0;  // the lockout is the penalty; afterwards both start afresh
  return true;
}

void WrongAnswers::Clear(const std::string& user, WrongAnswer kind) {
  std::lock_guard<std::mutex> hold(mutex_);
  const auto found = records_.find(Folded(user));
  // Clear neither creates a record nor ends a lockout.
  if (found != records_.end()) found->second.wrong[static_cast<int>(kind)] = 0;
}

// Forgets the records that hold nothing any more; if none, the one not locked
// out that was wrong longest ago; if every one is locked out, the one whose
// lockout ends first.
void WrongAnswers::MakeRoom(Clock::time_point now) {
  auto quietest = records_.end(), first_free = records_.end();
  for (auto record = records_.begin(); record != records_.end();) {
    const Record& held = record->second;
    const bool locked = now < held.locked_until;
    // A record is still counting while either kind has a nonzero count inside its window.
    const bool counting = (held.wrong[0] > 0 && now - held.window_started[0] < limits_.window) ||
                          (held.wrong[1] > 0 && now - held.window_started[1] < limits_.window);
    if (!locked && !counting) {
      record = records_.erase(record);
      continue;
    }
    if (!locked && (quietest == records_.end() || held.last < quietest->second.last)) quietest = record;
    if (locked && (first_free == records_.end() || held.locked_until < first_free->second.locked_until))
      first_free = record;
    ++record;
  }
  // If erasing idle records made room, nothing more goes. Otherwise one record is evicted: the
  // quietest unlocked one, or, when all are locked, the one freed soonest.
  if (records_.size() < max_users_) return;
  records_.erase(quietest != records_.end() ? quietest : first_free);
}

size_t WrongAnswers::followed() {
  std::lock_guard<std::mutex> hold(mutex_);
  return records_.size();
}

}  // namespace tolmara::daemon
