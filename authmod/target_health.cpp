#include "authmod/target_health.h"

#include <map>
#include <memory>

namespace tolmara::authmod {

TargetHealth::Admission TargetHealth::Admit(Clock::time_point now, Change* change) {
  std::lock_guard<std::mutex> hold(lock_);
  *change = Change::kNone;
  if (!down_ && in_flight_ > 0 && now - progress_at_ >= hung_after_) {
    down_ = true;
    next_probe_ = now + kProbeInterval;
    *change = Change::kDown;
  }
  Admission admission = Admission::kTry;
  if (down_) {
    const bool probe_pending = probing_ && now - probe_started_ < kProbePatience;
    if (probe_pending || now < next_probe_) return Admission::kRefuse;
    probing_ = true;
    probe_started_ = now;
    next_probe_ = now + kProbeInterval;
    admission = Admission::kProbe;
  }
  if (in_flight_++ == 0) progress_at_ = now;
  return admission;
}

TargetHealth::Change TargetHealth::Finish(Admission admission, LookupOutcome outcome, Clock::time_point now) {
  std::lock_guard<std::mutex> hold(lock_);
  --in_flight_;
  progress_at_ = now;
  if (admission == Admission::kProbe) probing_ = false;
  if (AnsweredByDatabase(outcome)) {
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
  static std::map<std::string, std::unique_ptr<TargetHealth>>* targets =
      new std::map<std::string, std::unique_ptr<TargetHealth>>;  // never destroyed: late threads may still use it
  std::lock_guard<std::mutex> hold(lock);
  std::unique_ptr<TargetHealth>& health = (*targets)[key];
  if (!health) health = std::make_unique<TargetHealth>(hung_after);
  return *health;
}

}  // namespace tolmara::authmod
