// The record of a database target's health, on a clock the test moves: when it
// counts as down, how probes are let through, and what brings it back.
#include <gtest/gtest.h>

#include "authmod/target_health.h"

namespace tolmara::authmod {
namespace {

using namespace std::chrono_literals;
using Admission = TargetHealth::Admission;
using Change = TargetHealth::Change;
using Clock = TargetHealth::Clock;

class TargetHealthTest : public ::testing::Test {
 protected:
  TargetHealthTest() : health_(1500ms) {
    for (int n = 0; n < 4; ++n) health_.Attach();  // four workers
  }
  TargetHealth::Call Admit(Change* change = nullptr) {
    Change ignored;
    return health_.Admit(now_, change ? change : &ignored);
  }
  Change Finish(const TargetHealth::Call& call, LookupOutcome outcome) { return health_.Finish(call, outcome, now_); }

  TargetHealth health_;
  Clock::time_point now_ = Clock::now();
};

TEST_F(TargetHealthTest, AFailedCallTakesItDownAndOneProbeASecondTriesItAgain) {
  const auto first = Admit();
  EXPECT_EQ(first.admission, Admission::kTry);
  EXPECT_EQ(Finish(first, LookupOutcome::kUnavailable), Change::kDown);
  EXPECT_EQ(Admit().admission, Admission::kRefuse) << "known down: no call at all";
  now_ += 1s;
  const auto probe = Admit();
  EXPECT_EQ(probe.admission, Admission::kProbe);
  EXPECT_EQ(Admit().admission, Admission::kRefuse) << "one probe at a time";
  EXPECT_EQ(Finish(probe, LookupOutcome::kUnavailable), Change::kNone) << "still down, said once";
  EXPECT_EQ(Admit().admission, Admission::kRefuse) << "at most one a second";
  now_ += 1s;
  const auto second = Admit();
  ASSERT_EQ(second.admission, Admission::kProbe);
  EXPECT_EQ(Finish(second, LookupOutcome::kNoRow), Change::kBack) << "an unknown user is an answer";
  EXPECT_EQ(Admit().admission, Admission::kTry);
}

TEST_F(TargetHealthTest, ACallWithoutAnswerForHalfTheDeadlineTakesItDownOnce) {
  const auto stuck = Admit();
  now_ += 1499ms;
  Change change = Change::kNone;
  EXPECT_EQ(Admit(&change).admission, Admission::kTry);
  EXPECT_EQ(change, Change::kNone);
  now_ += 1ms;
  EXPECT_EQ(Admit(&change).admission, Admission::kRefuse);
  EXPECT_EQ(change, Change::kDown);
  EXPECT_EQ(Admit(&change).admission, Admission::kRefuse);
  EXPECT_EQ(change, Change::kNone) << "one line per switch";
  EXPECT_EQ(Finish(stuck, LookupOutcome::kValue), Change::kBack) << "the stuck call came back with an answer";
}

TEST_F(TargetHealthTest, OtherCallsFinishingMeanSlowNotHung) {
  const auto slow = Admit();
  for (int n = 0; n < 10; ++n) {
    now_ += 300ms;
    const auto quick = Admit();
    ASSERT_EQ(quick.admission, Admission::kTry) << n;
    Finish(quick, LookupOutcome::kValue);
  }
  EXPECT_EQ(Finish(slow, LookupOutcome::kValue), Change::kNone);
}

TEST_F(TargetHealthTest, EveryWorkerWaitingTakesItDownSooner) {
  for (int n = 0; n < 4; ++n) Admit();
  now_ += 499ms;
  EXPECT_EQ(Admit().admission, Admission::kTry) << "a fifth caller: a replacement";
  health_.Attach();
  now_ += 1ms;
  Change change = Change::kNone;
  EXPECT_EQ(Admit(&change).admission, Admission::kRefuse) << "all five wait, none answered for 500 ms";
  EXPECT_EQ(change, Change::kDown);
}

TEST_F(TargetHealthTest, ACallStuckFromBeforeTheRecoveryDoesNotTakeItDownAgain) {
  const auto stuck = Admit();
  now_ += 1500ms;
  EXPECT_EQ(Admit().admission, Admission::kRefuse);
  now_ += 1s;
  const auto probe = Admit();
  ASSERT_EQ(probe.admission, Admission::kProbe);
  EXPECT_EQ(Finish(probe, LookupOutcome::kValue), Change::kBack);
  now_ += 10s;  // a quiet site: nothing finishes, the old call is still stuck
  EXPECT_EQ(Admit().admission, Admission::kTry);
  Finish(stuck, LookupOutcome::kUnavailable);
}

TEST_F(TargetHealthTest, AProbeThatNeverReturnsHoldsBackTheNextForThirtySecondsOnly) {
  Finish(Admit(), LookupOutcome::kUnavailable);
  now_ += 1s;
  ASSERT_EQ(Admit().admission, Admission::kProbe);
  now_ += 29s;
  EXPECT_EQ(Admit().admission, Admission::kRefuse);
  now_ += 1s;
  EXPECT_EQ(Admit().admission, Admission::kProbe);
}

}  // namespace
}  // namespace tolmara::authmod
