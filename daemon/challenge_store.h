// Open Access-Challenges waiting for their answer: each State is random, answers
// once, only for its user and client address, and only within its lifetime. The
// store is bounded (oldest evicted), shared by the daemon's threads, never persisted.
#pragma once
#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace tolmara::daemon {

using ChallengeClock = std::chrono::steady_clock;

enum class ChallengeVerdict { kAnswered, kUnknownState, kExpired, kOtherUser, kOtherClient, kWrongResponse };

// The log text of a verdict other than kAnswered.
const char* ChallengeRejectReason(ChallengeVerdict verdict);

class ChallengeStore {
 public:
  static constexpr size_t kStateSize = 16;
  static constexpr size_t kMaxOpen = 4096;
  // Answered States stay queued until they reach the front; the queue holds at most this many times kMaxOpen.
  static constexpr size_t kQueueFactor = 4;
  static constexpr std::chrono::milliseconds kLifetime{60000};
  // Longest challenge password that can be answered: a User-Password carries no more.
  static constexpr size_t kMaxAnswerSize = 128;

  explicit ChallengeStore(std::chrono::milliseconds lifetime = kLifetime, size_t max_open = kMaxOpen)
      : lifetime_(lifetime), max_open_(max_open) {}

  // Opens a challenge for USER from CLIENT that ANSWER completes, and returns
  // its State; empty when no random State could be made.
  std::string Open(const std::string& user, const std::string& client, const std::string& answer,
                   ChallengeClock::time_point now = ChallengeClock::now());

  // Judges RESPONSE to the challenge STATE. Any State it knows is closed by
  // this call, whatever the verdict, so a challenge gets one try.
  ChallengeVerdict Answer(const std::string& state, const std::string& user, const std::string& client,
                          const std::string& response, ChallengeClock::time_point now = ChallengeClock::now());

  size_t open_count();
  std::chrono::milliseconds lifetime() const { return lifetime_; }

 private:
  struct Pending {
    std::string user, client, answer;
    ChallengeClock::time_point expires;
  };
  void DropStale(ChallengeClock::time_point now);

  const std::chrono::milliseconds lifetime_;
  const size_t max_open_;
  std::mutex mutex_;
  std::unordered_map<std::string, Pending> pending_;
  // States in the order they were opened, which with one lifetime is also the
  // order they expire; may still name States already answered.
  std::deque<std::string> opened_;
};

// The lifetime of a challenge: 60 s, or shorter through the environment
// variable TOLMARA_CHALLENGE_LIFETIME_MS (1 to 60000) for tests.
std::chrono::milliseconds ChallengeLifetimeFromEnvironment();

}  // namespace tolmara::daemon
