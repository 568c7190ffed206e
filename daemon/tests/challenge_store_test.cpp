/*
 * Tests the store of open second-step challenges on its own, without a daemon. Open records a
 * user, a client address and the expected response under a new random State, and Answer checks a
 * later request against that record and returns a ChallengeVerdict. Every call takes the time as
 * an argument, counted here from kStart, so lifetimes of a minute are tested without waiting. The
 * cases cover the single try a challenge allows, the size limit and which entries it evicts,
 * forgetting expired entries, sharing among threads, and the environment variable that may shorten
 * the lifetime.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "daemon/challenge_store.h"
#include "testsupport/test_support.h"

namespace tolmara::daemon {
namespace {

using namespace std::chrono_literals;
// A default-constructed time point, the clock's epoch; only the offsets from it matter.
const ChallengeClock::time_point kStart{};

TEST(ChallengeStoreTest, TheRightResponseFromTheSameUserAndAddressWithinTheLifetimeAnswersOnce) {
  ChallengeStore store(60s);
  const std::string state = store.Open("alice", "127.0.0.1", "4711", kStart);
  EXPECT_EQ(state.size(), ChallengeStore::kStateSize);
  // The lifetime excludes its end: 1 ms before 60 s is still in time.
  EXPECT_EQ(store.Answer(state, "alice", "127.0.0.1", "4711", kStart + 60s - 1ms), ChallengeVerdict::kAnswered);
  // An answered challenge is removed, so even an earlier time finds nothing under its State.
  EXPECT_EQ(store.Answer(state, "alice", "127.0.0.1", "4711", kStart + 1s), ChallengeVerdict::kUnknownState);
  EXPECT_EQ(store.open_count(), 0u);
}

TEST(ChallengeStoreTest, EveryOtherAnswerIsRefusedAndOnlyItsOwnUserAndAddressCanSpendIt) {
  const struct {
    const char* what;
    std::string user, client, response;
    std::chrono::milliseconds after;
    ChallengeVerdict verdict;
    bool spent;  // the one try is gone
  } cases[] = {
      {"wrong response", "alice", "127.0.0.1", "4712", 1s, ChallengeVerdict::kWrongResponse, true},
      {"response with the right prefix", "alice", "127.0.0.1", "47111", 1s, ChallengeVerdict::kWrongResponse, true},
      {"empty response", "alice", "127.0.0.1", "", 1s, ChallengeVerdict::kWrongResponse, true},
      {"response with a NUL", "alice", "127.0.0.1", std::string("4711\0", 5), 1s, ChallengeVerdict::kWrongResponse,
       true},
      {"another user", "bob", "127.0.0.1", "4711", 1s, ChallengeVerdict::kOtherUser, false},
      {"same user in other case", "Alice", "127.0.0.1", "4711", 1s, ChallengeVerdict::kOtherUser, false},
      {"another address", "alice", "127.0.0.2", "4711", 1s, ChallengeVerdict::kOtherClient, false},
      {"at the end of its lifetime", "alice", "127.0.0.1", "4711", 60s, ChallengeVerdict::kExpired, true},
  };
  // Each case gets a new store and challenge; the second Answer, with alice's right response at 2
  // s, shows whether the first one spent the single try. The prefix and NUL cases show the
  // response must match in full length, and Alice shows that users are compared with case.
  for (const auto& c : cases) {
    ChallengeStore store(60s);
    const std::string state = store.Open("alice", "127.0.0.1", "4711", kStart);
    EXPECT_EQ(store.Answer(state, c.user, c.client, c.response, kStart + c.after), c.verdict) << c.what;
    EXPECT_EQ(store.Answer(state, "alice", "127.0.0.1", "4711", kStart + 2s),
              c.spent ? ChallengeVerdict::kUnknownState : ChallengeVerdict::kAnswered)
        << c.what;
  }
  ChallengeStore store(60s);
  // States this store never returned are unknown, whatever the other arguments.
  EXPECT_EQ(store.Answer("", "alice", "127.0.0.1", "", kStart), ChallengeVerdict::kUnknownState);
  EXPECT_EQ(store.Answer(std::string(16, '\0'), "alice", "127.0.0.1", "", kStart), ChallengeVerdict::kUnknownState);
}

TEST(ChallengeStoreTest, StatesAreRandomAndDistinct) {
  ChallengeStore store(60s);
  std::set<std::string> states;
  for (int n = 0; n < 1000; ++n) states.insert(store.Open("alice", "127.0.0.1", "4711", kStart));
  EXPECT_EQ(states.size(), 1000u);
  EXPECT_EQ(states.count(std::string(ChallengeStore::kStateSize, '\0')), 0u);
}

TEST(ChallengeStoreTest, AFloodKeepsOnlyTheNewestChallenges) {
  ChallengeStore store(60s, 100);
  std::vector<std::string> states;
  for (int n = 0; n < 10000; ++n) states.push_back(store.Open("user" + std::to_string(n), "10.0.0.1", "1", kStart));
  EXPECT_EQ(store.open_count(), 100u);
  // Of 10000 challenges only the newest 100 survive, numbers 9900 to 9999; 9899 is the last of the
  // evicted.
  EXPECT_EQ(store.Answer(states[9899], "user9899", "10.0.0.1", "1", kStart), ChallengeVerdict::kUnknownState)
      << "evicted";
  EXPECT_EQ(store.Answer(states[9900], "user9900", "10.0.0.1", "1", kStart), ChallengeVerdict::kAnswered);
  EXPECT_EQ(store.Answer(states[9999], "user9999", "10.0.0.1", "1", kStart), ChallengeVerdict::kAnswered);
}

TEST(ChallengeStoreTest, AnsweredChallengesDoNotPushOutOpenOnes) {
  ChallengeStore store(60s, 100);
  const std::string waiting = store.Open("alice", "127.0.0.1", "4711", kStart);
  for (int n = 0; n < 300; ++n) {
    const std::string state = store.Open("bob", "127.0.0.1", "1", kStart);
    // Each answered challenge leaves the store at once, so at most two are open at a time and the
    // limit of 100 is never reached.
    ASSERT_EQ(store.Answer(state, "bob", "127.0.0.1", "1", kStart), ChallengeVerdict::kAnswered);
  }
  EXPECT_EQ(store.Answer(waiting, "alice", "127.0.0.1", "4711", kStart + 1s), ChallengeVerdict::kAnswered);
}

TEST(ChallengeStoreTest, ExpiredChallengesAreForgottenWhenTheNextOpens) {
  ChallengeStore store(60s, 100);
  for (int n = 0; n < 50; ++n) store.Open("alice", "127.0.0.1", "4711", kStart);
  // Opening at kStart + 60 s drops the 50 challenges whose lifetime has just ended, leaving only
  // the new one.
  store.Open("alice", "127.0.0.1", "4711", kStart + 60s);
  EXPECT_EQ(store.open_count(), 1u);
}

TEST(ChallengeStoreTest, WorkerThreadsShareIt) {
  ChallengeStore store(60s, 64);
  std::vector<std::thread> workers;
  std::vector<int> answered(4, 0);
  for (int w = 0; w < 4; ++w)
    workers.emplace_back([&, w] {
      const std::string user = "user" + std::to_string(w);
      for (int n = 0; n < 2000; ++n) {
        const std::string state = store.Open(user, "127.0.0.1", "code", ChallengeClock::now());
        const ChallengeVerdict verdict = store.Answer(state, user, "127.0.0.1", "code", ChallengeClock::now());
        // Each worker writes only its own counter, and the main thread reads them after join, so
        // the counters need no lock.
        answered[w] += verdict == ChallengeVerdict::kAnswered;
      }
    });
  for (std::thread& worker : workers) worker.join();
  // Another worker's flood may evict a challenge before it is answered, never mix them up.
  for (int w = 0; w < 4; ++w) EXPECT_GT(answered[w], 0) << w;
  EXPECT_LE(store.open_count(), 64u);
}

TEST(ChallengeStoreTest, TheEnvironmentMayOnlyShortenTheLifetime) {
  const struct {
    const char* text;
    std::chrono::milliseconds lifetime;
  } cases[] = {{"250", 250ms}, {"1", 1ms}, {"60000", 60s}, {"", 60s}, {"0", 60s}, {"-5", 60s},
               {"60001", 60s}, {"5x", 60s}, {"abc", 60s}, {"99999999999999999999", 60s}};
  for (const auto& c : cases) {
    tolmara::testing::ScopedEnv env("TOLMARA_CHALLENGE_LIFETIME_MS", c.text);
    EXPECT_EQ(ChallengeLifetimeFromEnvironment(), c.lifetime) << c.text;
  }
}

}  // namespace
}  // namespace tolmara::daemon
