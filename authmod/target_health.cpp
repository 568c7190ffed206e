#include "authmod/target_health.h"

#include <map>
#include <memory>

namespace tolmara::authmod {

void TargetHealth::Attach() {
  std::lock_guard<std::mutex> hold(lock_);
  ++users_;
}

void TargetHealth::Detach() {
  std::lock_guard<std::mutex> hold(lock_);
  --users_;
}

// Calls that began before the last finish say nothing of now: a call stuck since
// before the target came back must not make it count as hung again.
bool TargetHealth::Hung(Clock::time_point now) const {
  const auto waiting = in_flight_.lower_bound(progress_at_);
  if (waiting == in_flight_.end()) return false;
  const auto waited = now - *waiting;
  if (waited >= hung_after_) return true;
  return waited >= kAllWaitingAfter && static_cast<int>(in_flight_.size()) >= users_;
}

TargetHealth::Call TargetHealth::Admit(Clock::time_point now, Change* change) {
  std::lock_guard<std::mutex> hold(lock_);
  *change = Change::kNone;
  if (!down_ && Hung(now)) {
    down_ = true;
    next_probe_ = now + kProbeInterval;
    *change = Change::kDown;
  }
  Call call{Admission::kTry, now};
  if (down_) {
    const bool probe_pending = probing_ && now - probe_started_ < kProbePatience;
    if (probe_pending || now < next_probe_) return Call{};
    probing_ = true;
    probe_started_ = now;
    next_probe_ = now + kProbeInterval;
    call.admission = Admission::kProbe;
  }
  in_flight_.insert(now);
  return call;
}

TargetHealth::Change TargetHealth::Finish(const Call& call, LookupOutcome outcome, Clock::time_point now) {
  std::lock_guard<std::mutex> hold(lock_);
  if (const auto mine = in_flight_.find(call.started); mine != in_flight_.end()) in_flight_.erase(mine);
  if (call.admission == Admission::kProbe) probing_ = false;
  if (AnsweredByDatabase(outcome)) {
    progress_at_ = now;
    if (!down_) return Change::kNone;
    down_ = false;
    return Change::kBack;
  }
  if (down_) return Change::kNone;
  down_ = true;
  next_probe_ = now + kProbeInterval;
  return Change::kDown;
}

bool TargetHealth::down() const {
  std::lock_guard<std::mutex> hold(lock_);
  return down_;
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
