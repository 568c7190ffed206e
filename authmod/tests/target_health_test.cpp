// The record of a database target's health, on a clock the test moves: when it
// counts as down, how probes are let through, and what brings it back.
#include <gtest/gtest.h>

#include <atomic>

#include <thread>
#include <vector>

#include "authmod/target_health.h"

namespace tolmara::authmod {
namespace {

using namespace std::chrono_literals;
using Admission = TargetHealth::Admission;
using Change = TargetHealth::Change;
using Clock = TargetHealth::Clock;

// A call of one instance, in its slot.
struct Pending {
  // Finish needs the instance's own slot together with the Call that Admit returned for it.
  TargetHealth::Slot* slot;
  TargetHealth::Call call;
  Admission admission() const { return call.admission; }
};

class TargetHealthTest : public ::testing::Test {
 protected:
  // Every test's TargetHealth gets 1500 ms and four slots from the start; tests attach another
  // where they need one more free slot.
  TargetHealthTest() : health_(1500ms) {
    for (int n = 0; n < 4; ++n) Attach();  // four workers
  }
  void Attach() { slots_.push_back(health_.Attach()); }
  // A call from the first instance that has none in flight.
  Pending Admit(Change* change = nullptr) {
    Change ignored;
    // A slot whose load() is 0 has no call in flight; &ignored keeps the pointer given to Admit
    // non-null. When every slot is busy the test fails and gets a null slot back.
    for (TargetHealth::Slot* slot : slots_)
      if (slot->load() == 0) return {slot, health_.Admit(slot, now_, change ? change : &ignored)};
    ADD_FAILURE() << "every instance has a call in flight";
    return {nullptr, {}};
  }
  Change Finish(const Pending& pending, LookupOutcome outcome) {
    return health_.Finish(pending.slot, pending.call, outcome, now_);
  }

  TargetHealth health_;
  std::vector<TargetHealth::Slot*> slots_;
  // Time moves only when a test adds to now_, since every Admit and Finish is handed this value.
  Clock::time_point now_ = Clock::now();
};

// Timeline: at t0 a try fails and it goes down; at t0+1s one probe goes out and a second caller is
// refused; the failed probe reports no change, and at t0+2s a kNoRow probe brings it back.
TEST_F(TargetHealthTest, AFailedCallTakesItDownAndOneProbeASecondTriesItAgain) {
  const Pending first = Admit();
  EXPECT_EQ(first.admission(), Admission::kTry);
  EXPECT_EQ(Finish(first, LookupOutcome::kUnavailable), Change::kDown);
  EXPECT_EQ(Admit().admission(), Admission::kRefuse) << "known down: no call at all";
  now_ += 1s;
  const Pending probe = Admit();
  EXPECT_EQ(probe.admission(), Admission::kProbe);
  EXPECT_EQ(Admit().admission(), Admission::kRefuse) << "one probe at a time";
  EXPECT_EQ(Finish(probe, LookupOutcome::kUnavailable), Change::kNone) << "still down, said once";
  EXPECT_EQ(Admit().admission(), Admission::kRefuse) << "at most one a second";
  now_ += 1s;
  const Pending second = Admit();
  ASSERT_EQ(second.admission(), Admission::kProbe);
  EXPECT_EQ(Finish(second, LookupOutcome::kNoRow), Change::kBack) << "an unknown user is an answer";
  EXPECT_EQ(Admit().admission(), Admission::kTry);
}

TEST_F(TargetHealthTest, ACallWithoutAnswerForHalfTheDeadlineTakesItDownOnce) {
  const Pending stuck = Admit();
  // The stuck call has been out 1499 ms, just short of the 1500 ms given to the constructor, so a
  // new call is still a try; one check interval later calls are refused and that Admit reports
  // kDown.
  now_ += 1499ms;
  Change change = Change::kNone;
  const Pending other = Admit(&change);
  EXPECT_EQ(other.admission(), Admission::kTry);
  EXPECT_EQ(change, Change::kNone);
  now_ += TargetHealth::kHungCheckInterval;  // the look for a hang comes that often
  EXPECT_EQ(Admit(&change).admission(), Admission::kRefuse);
  EXPECT_EQ(change, Change::kDown);
  now_ += TargetHealth::kHungCheckInterval;
  EXPECT_EQ(Admit(&change).admission(), Admission::kRefuse);
  EXPECT_EQ(change, Change::kNone) << "one line per switch";
  EXPECT_EQ(Finish(stuck, LookupOutcome::kValue), Change::kBack) << "the stuck call came back with an answer";
  EXPECT_EQ(Finish(other, LookupOutcome::kValue), Change::kNone);
}

TEST_F(TargetHealthTest, OtherCallsFinishingMeanSlowNotHung) {
  // The slow call stays out 3000 ms in all, yet a quick call finishing every 300 ms keeps the
  // record up.
  const Pending slow = Admit();
  for (int n = 0; n < 10; ++n) {
    now_ += 300ms;
    const Pending quick = Admit();
    ASSERT_EQ(quick.admission(), Admission::kTry) << n;
    Finish(quick, LookupOutcome::kValue);
  }
  EXPECT_EQ(Finish(slow, LookupOutcome::kValue), Change::kNone);
}

TEST_F(TargetHealthTest, EveryOtherWorkerWaitingTakesItDownSooner) {
  // Three calls are held; at 499 ms the fourth slot is still admitted, and after one more check
  // interval the attached fifth slot finds four calls waiting.
  for (int n = 0; n < 3; ++n) Admit();
  now_ += 499ms;
  Change change = Change::kNone;
  EXPECT_EQ(Admit(&change).admission(), Admission::kTry) << "the fourth was free";
  Attach();  // a worker in place of a held one
  now_ += TargetHealth::kHungCheckInterval;
  EXPECT_EQ(Admit(&change).admission(), Admission::kRefuse) << "the four others wait, none answered for 500 ms";
  EXPECT_EQ(change, Change::kDown);
}

TEST_F(TargetHealthTest, ACallStuckFromBeforeTheRecoveryDoesNotTakeItDownAgain) {
  const Pending stuck = Admit();
  now_ += 1500ms;
  EXPECT_EQ(Admit().admission(), Admission::kRefuse);
  now_ += 1s;
  const Pending probe = Admit();
  ASSERT_EQ(probe.admission(), Admission::kProbe);
  EXPECT_EQ(Finish(probe, LookupOutcome::kValue), Change::kBack);
  // The stuck call is 11.5 s old here, but it was admitted before the recovery, so it neither
  // refuses new calls nor, on its time-out, reports a change.
  now_ += 10s;  // a quiet site: nothing finishes, the old call is still stuck
  EXPECT_EQ(Admit().admission(), Admission::kTry);
  EXPECT_EQ(Finish(stuck, LookupOutcome::kUnavailable), Change::kNone) << "its time-out at last says nothing of now";
  EXPECT_EQ(Admit().admission(), Admission::kTry);
}

TEST_F(TargetHealthTest, ARefusedStatementNeitherTakesItDownNorBringsItBack) {
  EXPECT_EQ(Finish(Admit(), LookupOutcome::kFailed), Change::kNone) << "a bad column name is no outage";
  EXPECT_EQ(Admit().admission(), Admission::kTry);
  // kMissed takes it down, as the probe one second later shows, while kFailed changes nothing
  // either way.
  Finish(Admit(), LookupOutcome::kMissed);
  now_ += 1s;
  const Pending probe = Admit();
  ASSERT_EQ(probe.admission(), Admission::kProbe);
  EXPECT_EQ(Finish(probe, LookupOutcome::kFailed), Change::kNone) << "a cancelled call is no answer";
  EXPECT_EQ(Admit().admission(), Admission::kRefuse);
}

TEST_F(TargetHealthTest, AProbeThatNeverReturnsHoldsBackTheNextForThirtySecondsOnly) {
  Finish(Admit(), LookupOutcome::kUnavailable);
  now_ += 1s;
  ASSERT_EQ(Admit().admission(), Admission::kProbe);
  // The probe from t0+1s never finishes: 29 s after it the next is still held back, and 30 s after
  // it one is let through.
  now_ += 29s;
  EXPECT_EQ(Admit().admission(), Admission::kRefuse);
  now_ += 1s;
  EXPECT_EQ(Admit().admission(), Admission::kProbe);
}


// Instances on several threads call at once while others come and go: every
// call is admitted while the target answers (run under ThreadSanitizer too).
TEST(TargetHealthThreadsTest, ManyInstancesAtOnceWhileOthersComeAndGo) {
  TargetHealth health(std::chrono::milliseconds(1500));
  std::atomic<int> refused{0};
  std::vector<std::thread> callers;
  for (int n = 0; n < 4; ++n)
    callers.emplace_back([&] {
      // Each caller thread holds its own slot; calls with call % 7 == 0 end kNoRow and the rest
      // kValue, and both count as answers.
      TargetHealth::Slot* slot = health.Attach();
      for (int call = 0; call < 20000; ++call) {
        Change change = Change::kNone;
        const TargetHealth::Call admitted = health.Admit(slot, Clock::now(), &change);
        if (admitted.admission == Admission::kRefuse) {
          ++refused;
          continue;
        }
        health.Finish(slot, admitted, call % 7 ? LookupOutcome::kValue : LookupOutcome::kNoRow, Clock::now());
      }
      health.Detach(slot);
    });
  std::thread comers([&] {
    // Slots attach and detach on another thread while the callers run, so the set of slots changes
    // under them.
    for (int n = 0; n < 2000; ++n) health.Detach(health.Attach());
  });
  for (std::thread& caller : callers) caller.join();
  comers.join();
  EXPECT_EQ(refused.load(), 0);
  EXPECT_FALSE(health.down());
}

}  // namespace
}  // namespace tolmara::authmod
