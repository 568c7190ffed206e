// What the process knows of one database target (a connection string), shared
// by every module instance that uses it: whether it answers, and when to try it
// again. While it is down, lookups go elsewhere or fail at once, and one probe
// at a time, at most one a second, finds out whether it is back.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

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
  // or kAllWaitingAfter when every other instance that uses it is waiting so.
  explicit TargetHealth(std::chrono::milliseconds hung_after) : hung_after_(hung_after) {}

  // An instance that may call the target comes and goes; it makes one call at a
  // time, in the slot Attach gives it: the tick its call began, 0 when none.
  using Slot = std::atomic<int64_t>;
  Slot* Attach();
  void Detach(Slot* slot);

  // Whether a lookup from SLOT may go to the target at NOW; *CHANGE is kDown
  // when this call found the target hung.
  Call Admit(Slot* slot, Clock::time_point now, Change* change);
  Change Finish(Slot* slot, const Call& call, LookupOutcome outcome, Clock::time_point now);

  bool down() const { return down_.load(std::memory_order_acquire); }

  static constexpr std::chrono::milliseconds kAllWaitingAfter{500};
  // How often an admission looks for a hung call while the target answers.
  static constexpr std::chrono::milliseconds kHungCheckInterval{10};
  // A probe that has not come back after this long no longer holds back the next.
  static constexpr std::chrono::seconds kProbePatience{30};
  static constexpr std::chrono::seconds kProbeInterval{1};

 private:
  static int64_t Ticks(Clock::time_point at) { return at.time_since_epoch().count(); }
  bool Hung(Clock::time_point now) const;  // with lock_ held
  Call AdmitSlowly(Slot* slot, Clock::time_point now, Change* change);
  void MarkDown(Clock::time_point now);  // with lock_ held

  const std::chrono::milliseconds hung_after_;
  // The calls in flight, one slot per instance, written by the slot's own
  // instance and read by whoever looks for a hang. A deque keeps each where it is.
  std::deque<Slot> started_;
  std::atomic<bool> down_{false};
  std::atomic<int64_t> progress_at_{0};  // the tick of the last answer
  std::atomic<int64_t> next_check_{0};

  mutable std::mutex lock_;  // guards what follows, the slots' allocation and the changes of down_
  std::vector<Slot*> free_slots_;
  int users_ = 0;
  bool probing_ = false;
  Clock::time_point back_at_{};  // when it last came back: calls begun before say nothing of it since
  Clock::time_point probe_started_{};
  Clock::time_point next_probe_{};
};

// The process's one record of the target KEY (its ODBC connection string).
TargetHealth& HealthOf(const std::string& key, std::chrono::milliseconds hung_after);

}  // namespace tolmara::authmod
