// What the process knows of one database target (a connection string), shared
// by every module instance that uses it: whether it answers, and when to try it
// again. While it is down, lookups go elsewhere or fail at once, and one probe
// at a time, at most one a second, finds out whether it is back.
#pragma once
#include <chrono>
#include <mutex>
#include <set>
#include <string>

#include "authmod/lookup_outcome.h"

namespace tolmara::authmod {

class TargetHealth {
 public:
  using Clock = std::chrono::steady_clock;

  enum class Admission { kTry, kProbe, kRefuse };
  // A change of state that exactly one caller learns of, to log it once.
  enum class Change { kNone, kDown, kBack };

  // One call admitted to the target, to be reported with Finish.
  struct Call {
    Admission admission = Admission::kRefuse;
    Clock::time_point started{};
  };

  // A target counts as hung when a call has waited HUNG_AFTER with none finished
  // since it began (a hung server keeps its connections and answers nothing),
  // or kAllWaitingAfter when every instance that uses it is waiting so.
  explicit TargetHealth(std::chrono::milliseconds hung_after) : hung_after_(hung_after) {}

  // An instance that may call the target comes and goes.
  void Attach();
  void Detach();

  // Whether a lookup may go to the target at NOW; *CHANGE is kDown when this
  // call found the target hung.
  Call Admit(Clock::time_point now, Change* change);
  Change Finish(const Call& call, LookupOutcome outcome, Clock::time_point now);

  bool down() const;

  static constexpr std::chrono::milliseconds kAllWaitingAfter{500};
  // A probe that has not come back after this long no longer holds back the next.
  static constexpr std::chrono::seconds kProbePatience{30};
  static constexpr std::chrono::seconds kProbeInterval{1};

 private:
  bool Hung(Clock::time_point now) const;  // with lock_ held

  const std::chrono::milliseconds hung_after_;
  mutable std::mutex lock_;
  bool down_ = false;
  int users_ = 0;
  std::multiset<Clock::time_point> in_flight_;  // the starts of the calls not yet finished
  Clock::time_point progress_at_{};             // the last finish
  bool probing_ = false;
  Clock::time_point probe_started_{};
  Clock::time_point next_probe_{};
};

// The process's one record of the target KEY (its ODBC connection string).
TargetHealth& HealthOf(const std::string& key, std::chrono::milliseconds hung_after);

}  // namespace tolmara::authmod
