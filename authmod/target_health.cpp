#include "authmod/target_health.h"

#include <map>
#include <memory>

namespace tolmara::authmod {

TargetHealth::Slot* TargetHealth::Attach() {
  std::lock_guard<std::mutex> hold(lock_);
  ++users_;
  if (!free_slots_.empty()) {
    Slot* slot = free_slots_.back();
    free_slots_.pop_back();
    return slot;
  }
  return &started_.emplace_back(0);
}

void TargetHealth::Detach(Slot* slot) {
  std::lock_guard<std::mutex> hold(lock_);
  --users_;
  slot->store(0, std::memory_order_relaxed);
  free_slots_.push_back(slot);
}

// Calls that began before the last answer say nothing of now: a call stuck since
// before the target came back must not make it count as hung again.
bool TargetHealth::Hung(Clock::time_point now) const {
  const int64_t progress = progress_at_.load(std::memory_order_relaxed);
  int64_t earliest = 0;
  int in_flight = 0;
  for (const std::atomic<int64_t>& slot : started_) {
    const int64_t started = slot.load(std::memory_order_relaxed);
    if (started == 0) continue;
    ++in_flight;
    if (started >= progress && (earliest == 0 || started < earliest)) earliest = started;
  }
  if (earliest == 0) return false;
  const auto waited = now - Clock::time_point(Clock::duration(earliest));
  if (waited >= hung_after_) return true;
  // The caller is a free instance; when every other one waits, the workers are stuck.
  return waited >= kAllWaitingAfter && in_flight >= users_ - 1;
}

void TargetHealth::MarkDown(Clock::time_point now) {
  down_.store(true, std::memory_order_release);
  next_probe_ = now + kProbeInterval;
}

// While the target answers, an admission takes no lock but every
// kHungCheckInterval, when it looks at the calls in flight. An answer that lands
// while such a look decides may go unseen by it: the target is then down for one
// probe interval, which the next answer ends.
TargetHealth::Call TargetHealth::Admit(Slot* slot, Clock::time_point now, Change* change) {
  *change = Change::kNone;
  if (!down_.load(std::memory_order_acquire) && Ticks(now) < next_check_.load(std::memory_order_relaxed)) {
    slot->store(Ticks(now), std::memory_order_relaxed);
    return Call{Admission::kTry, now};
  }
  return AdmitSlowly(slot, now, change);
}

TargetHealth::Call TargetHealth::AdmitSlowly(Slot* slot, Clock::time_point now, Change* change) {
  std::lock_guard<std::mutex> hold(lock_);
  next_check_.store(Ticks(now + kHungCheckInterval), std::memory_order_relaxed);
  if (!down_.load(std::memory_order_relaxed) && Hung(now)) {
    MarkDown(now);
    *change = Change::kDown;
  }
  Call call{Admission::kTry, now};
  if (down_.load(std::memory_order_relaxed)) {
    const bool probe_pending = probing_ && now - probe_started_ < kProbePatience;
    if (probe_pending || now < next_probe_) return Call{};
    probing_ = true;
    probe_started_ = now;
    next_probe_ = now + kProbeInterval;
    call.admission = Admission::kProbe;
  }
  slot->store(Ticks(now), std::memory_order_relaxed);
  return call;
}

TargetHealth::Change TargetHealth::Finish(Slot* slot, const Call& call, LookupOutcome outcome, Clock::time_point now) {
  slot->store(0, std::memory_order_relaxed);
  // Only a row, or the certainty that there is none, shows the database at work. A
  // refused statement shows nothing either way: a driver may report a time-out or
  // a cancelled call so, and a misconfigured column must not take the target down.
  const bool answered = outcome == LookupOutcome::kValue || outcome == LookupOutcome::kNoRow;
  const bool unreachable = outcome == LookupOutcome::kUnavailable || outcome == LookupOutcome::kMissed;
  if (answered) progress_at_.store(Ticks(now), std::memory_order_relaxed);
  if (!unreachable && call.admission == Admission::kTry && !down_.load(std::memory_order_acquire))
    return Change::kNone;
  std::lock_guard<std::mutex> hold(lock_);
  if (call.admission == Admission::kProbe) probing_ = false;
  const bool was_down = down_.load(std::memory_order_relaxed);
  if (answered && was_down) {
    down_.store(false, std::memory_order_release);
    back_at_ = now;
    return Change::kBack;
  }
  // A call stuck from before the target came back (a dead TCP connection timing
  // out at last) tells nothing of it now.
  if (!unreachable || was_down || call.started < back_at_) return Change::kNone;
  MarkDown(now);
  return Change::kDown;
}

TargetHealth& HealthOf(const std::string& key, std::chrono::milliseconds hung_after) {
  // One entry per connection string a settings file ever named: a handful.
  static std::mutex lock;
  static auto* targets = new std::map<std::string, std::unique_ptr<TargetHealth>>;  // late threads may still use it
  std::lock_guard<std::mutex> hold(lock);
  std::unique_ptr<TargetHealth>& health = (*targets)[key];
  if (!health) health = std::make_unique<TargetHealth>(hung_after);
  return *health;
}

}  // namespace tolmara::authmod
