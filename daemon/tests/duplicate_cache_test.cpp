/*
 * Exercises DuplicateCache, which tells a repeated request from a new one. Claim reports kNew on
 * first sight of a key, kInProgress while that request is still being handled, and kAnswered with
 * the stored answer once Complete has recorded it. A test clock, fake_now read through FakeNow,
 * lets the tests step time forward to see how long an answer is kept. Small entry and byte limits
 * show which entries leave first, and four threads claiming the same keys exercise shared use.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "daemon/duplicate_cache.h"

namespace tolmara::daemon {
namespace {

// Shared by every test here and never reset, so time steps add up across tests; each check depends
// only on the steps taken since its own Complete.
DuplicateCache::Clock::time_point fake_now{};
DuplicateCache::Clock::time_point FakeNow() { return fake_now; }

// Address and authenticator are fixed, so two keys differ only in identifier or port; for example,
// Key(1) and Key(1, 1001) are separate entries.
RequestKey Key(uint8_t identifier, uint16_t port = 1000) {
  return MakeRequestKey(IpAddress::FromV4(0x7F000001), port, identifier, "0123456789abcdef");
}

TEST(DuplicateCacheTest, AnswersFor30SecondsThenForgets) {
  // Room for 100 entries, far more than this test uses, so only the passing time removes the
  // entry.
  DuplicateCache cache(100, FakeNow);
  std::string answer;
  EXPECT_EQ(cache.Claim(Key(1), &answer), DuplicateCache::Seen::kNew);
  EXPECT_EQ(cache.Claim(Key(1), &answer), DuplicateCache::Seen::kInProgress);
  cache.Complete(Key(1), "accept");
  // 29 s after Complete the answer is still served; one more second, 30 s in all, and the same key
  // counts as new.
  fake_now += std::chrono::seconds(29);
  EXPECT_EQ(cache.Claim(Key(1), &answer), DuplicateCache::Seen::kAnswered);
  EXPECT_EQ(answer, "accept");
  // A different port makes a different key, and claiming it leaves Key(1)'s answer untouched.
  EXPECT_EQ(cache.Claim(Key(1, 1001), &answer), DuplicateCache::Seen::kNew);
  fake_now += std::chrono::seconds(1);
  EXPECT_EQ(cache.Claim(Key(1), &answer), DuplicateCache::Seen::kNew);
}

TEST(DuplicateCacheTest, ADroppedRequestIsForgottenAndTheOldestLeaveFirst) {
  DuplicateCache cache(3, FakeNow);
  std::string answer;
  ASSERT_EQ(cache.Claim(Key(1), &answer), DuplicateCache::Seen::kNew);
  // An empty answer stands for a dropped request, and completing with it forgets the key, so the
  // next Claim of that key is new again.
  cache.Complete(Key(1), "");
  EXPECT_EQ(cache.Claim(Key(1), &answer), DuplicateCache::Seen::kNew);
  cache.Complete(Key(1), "a1");
  // Keys 2 to 4 join key 1, making four entries in a cache of three, so the oldest, key 1, is
  // pushed out.
  for (uint8_t id = 2; id <= 4; ++id) {
    ASSERT_EQ(cache.Claim(Key(id), &answer), DuplicateCache::Seen::kNew);
    cache.Complete(Key(id), "a");
  }
  EXPECT_EQ(cache.Claim(Key(4), &answer), DuplicateCache::Seen::kAnswered);
  EXPECT_EQ(cache.Claim(Key(1), &answer), DuplicateCache::Seen::kNew) << "pushed out by the capacity";
}

TEST(DuplicateCacheTest, AnswersStayWithinTheirByteBudget) {
  // The third argument is a budget for answer bytes. Three answers of 1000 bytes make 3000, over
  // the 2500 budget, so key 1's answer goes and keys 2 and 3 stay, holding 2000 bytes.
  DuplicateCache cache(100, FakeNow, 2500);
  std::string answer;
  for (uint8_t id = 1; id <= 3; ++id) {
    ASSERT_EQ(cache.Claim(Key(id), &answer), DuplicateCache::Seen::kNew);
    cache.Complete(Key(id), std::string(1000, 'a'));
  }
  EXPECT_EQ(cache.Claim(Key(1), &answer), DuplicateCache::Seen::kNew) << "the oldest went to make room";
  EXPECT_EQ(cache.Claim(Key(3), &answer), DuplicateCache::Seen::kAnswered);
}

TEST(DuplicateCacheTest, ThreadsShareItSafely) {
  DuplicateCache cache(1000);
  std::vector<std::thread> threads;
  std::atomic<int> claimed{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int n = 0; n < 2000; ++n) {
        std::string answer;
        // n runs from 0 to 1999: the identifier is n modulo 256 and the port is n / 256, from 0 to
        // 7, so there are 2000 distinct keys, each tried by all four threads.
        const RequestKey key = Key(static_cast<uint8_t>(n), static_cast<uint16_t>(n / 256));
        if (cache.Claim(key, &answer) == DuplicateCache::Seen::kNew) {
          ++claimed;
          cache.Complete(key, "x");
        }
      }
    });
  for (std::thread& thread : threads) thread.join();
  // Every key is new to at least one thread. There are only 1000 entries for 2000 keys, so a key
  // pushed out early can be new again to a later thread; the count is therefore at least 2000, not
  // exactly 2000.
  EXPECT_GE(claimed.load(), 2000);
}

}  // namespace
}  // namespace tolmara::daemon
