/*
 * Tests WrongAnswers with explicit time points measured from a zero steady-clock origin, so
 * windows and lockouts are checked to the millisecond without waiting. Each test builds its own
 * instance with the same limits. One test lowers the bound on followed users to 1000 to show that
 * eviction keeps lockouts.
 */
#include <gtest/gtest.h>

#include "daemon/wrong_answers.h"

namespace tolmara::daemon {
namespace {

using namespace std::chrono_literals;
const WrongAnswers::Clock::time_point kStart{};
// In Limits order: lock out after 3 wrong codes or 10 wrong passwords within a 3600 s window, for
// a 3600 s lockout.
const WrongAnswers::Limits kLimits{3, 10, 3600s, 3600s};

TEST(WrongAnswersTest, TheAllowedNumberOfWrongCodesWithinTheWindowLocksTheUserOutForTheLockout) {
  WrongAnswers wrong(kLimits);
  EXPECT_FALSE(wrong.Count("alice", WrongAnswer::kCode, kStart));
  EXPECT_FALSE(wrong.Count("alice", WrongAnswer::kCode, kStart + 1s));
  EXPECT_FALSE(wrong.LockedOut("alice", kStart + 2s));
  // At 2 s the code count reaches 3, so Count returns true and sets locked_until to 2 s + 3600 s =
  // 3602 s.
  EXPECT_TRUE(wrong.Count("alice", WrongAnswer::kCode, kStart + 2s)) << "the third locks, once";
  // Folding lowers ASCII letters and drops trailing blanks, so all three spellings find the one
  // record.
  for (const char* same : {"alice", "ALICE", "Alice  "}) EXPECT_TRUE(wrong.LockedOut(same, kStart + 3s)) << same;
  EXPECT_FALSE(wrong.LockedOut("bob", kStart + 3s));
  EXPECT_TRUE(wrong.LockedOut("alice", kStart + 2s + 3600s - 1ms));
  // The lockout is over at exactly locked_until, because LockedOut compares with a strict
  // less-than.
  EXPECT_FALSE(wrong.LockedOut("alice", kStart + 2s + 3600s));
  // The lockout zeroed both counts, so this wrong code at 3603 s is the first of a new window.
  EXPECT_FALSE(wrong.Count("alice", WrongAnswer::kCode, kStart + 3603s)) << "counting starts afresh after it";
}

TEST(WrongAnswersTest, WrongAnswersSpreadBeyondTheWindowOrClearedByARightOneNeverLock) {
  WrongAnswers wrong(kLimits);
  for (int n = 0; n < 10; ++n) {
    // Each pair of alice's wrong codes comes a full window after the previous pair, so the window
    // restarts and her count never passes 2.
    EXPECT_FALSE(wrong.Count("alice", WrongAnswer::kCode, kStart + n * 3600s));
    EXPECT_FALSE(wrong.Count("alice", WrongAnswer::kCode, kStart + n * 3600s + 1s));
    EXPECT_FALSE(wrong.Count("carol", WrongAnswer::kCode, kStart + n * 2s));
    EXPECT_FALSE(wrong.Count("carol", WrongAnswer::kCode, kStart + n * 2s + 1s));
    // Carol's pairs come only 2 s apart, and only this reset of her code count keeps her from
    // reaching 3.
    wrong.Clear("carol", WrongAnswer::kCode);
  }
  for (int n = 0; n < 9; ++n) EXPECT_FALSE(wrong.Count("bob", WrongAnswer::kPassword, kStart + n * 1s));
  EXPECT_FALSE(wrong.Count("bob", WrongAnswer::kCode, kStart + 10s)) << "codes and passwords count apart";
  // The code counted at 10 s leaves bob's password count at 9, so this tenth wrong password locks
  // him out.
  EXPECT_TRUE(wrong.Count("bob", WrongAnswer::kPassword, kStart + 11s));
}

// Far more names than it follows: the memory stays bounded, a lockout outlasts
// the flood, and nobody outside the flood is locked out by it.
TEST(WrongAnswersTest, AFloodOfNamesStaysBoundedAndKeepsTheLockouts) {
  WrongAnswers wrong(kLimits, 1000);
  for (int n = 0; n < 3; ++n) wrong.Count("alice", WrongAnswer::kCode, kStart + n * 1s);
  ASSERT_TRUE(wrong.LockedOut("alice", kStart + 5s));
  for (int n = 0; n < 20000; ++n)
    wrong.Count("made-up-" + std::to_string(n), WrongAnswer::kPassword, kStart + 10s + n * 1ms);
  EXPECT_LE(wrong.followed(), 1000u);
  // MakeRoom evicts only records that are not locked out while another candidate exists, so
  // alice's lockout survives 20000 new names.
  EXPECT_TRUE(wrong.LockedOut("alice", kStart + 200s));
  EXPECT_FALSE(wrong.LockedOut("bob", kStart + 200s));
  EXPECT_FALSE(wrong.LockedOut("made-up-19999", kStart + 200s));
}

}  // namespace
}  // namespace tolmara::daemon
