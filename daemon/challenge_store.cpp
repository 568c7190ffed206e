/*
 * Keeps open challenges in a map keyed by their random State, with a queue in opening order that
 * DropStale trims from the front before each Open. Answer removes a known State under the mutex
 * before judging it, so each challenge gets one try. A live State presented by another user or
 * client address is the exception and stays open. The response is compared after the lock is
 * released.
 */
#include "daemon/challenge_store.h"

#include <cstdlib>
#include <string_view>

#include "platform/random_bytes.h"

namespace tolmara::daemon {
namespace {

constexpr char kLifetimeVariable[] = "TOLMARA_CHALLENGE_LIFETIME_MS";

// Compares without an early exit, so the time taken tells nothing about where they differ.
bool SameSecret(std::string_view a, std::string_view b) {
  // The loop runs over the longer length and pads the shorter side with zeros, so a length
  // mismatch must be flagged up front: "ab" against "ab\0" would otherwise compare equal.
  const size_t longest = a.size() > b.size() ? a.size() : b.size();
  unsigned char difference = a.size() == b.size() ? 0 : 1;
  for (size_t n = 0; n < longest; ++n) {
    const unsigned char x = n < a.size() ? static_cast<unsigned char>(a[n]) : 0;
    const unsigned char y = n < b.size() ? static_cast<unsigned char>(b[n]) : 0;
    difference |= static_cast<unsigned char>(x ^ y);
  }
  return difference == 0;
}

}  // namespace

const char* ChallengeRejectReason(ChallengeVerdict verdict) {
  switch (verdict) {
    case ChallengeVerdict::kAnswered: return "answered";
    case ChallengeVerdict::kUnknownState: return "unknown or already used State";
    case ChallengeVerdict::kExpired: return "expired State";
    case ChallengeVerdict::kOtherUser: return "State of another user";
    case ChallengeVerdict::kOtherClient: return "State from another client address";
    case ChallengeVerdict::kWrongResponse: return "wrong challenge response";
  }
  // Reached only for a value outside the enum.
  return "";
}

void ChallengeStore::DropStale(ChallengeClock::time_point now) {
  while (!opened_.empty()) {
    const auto found = pending_.find(opened_.front());
    const bool answered = found == pending_.end();
    // Answered States wait in the queue until they reach its front; they count
    // only toward a looser bound on the queue itself.
    if (!answered && pending_.size() < max_open_ && opened_.size() < kQueueFactor * max_open_ &&
        found->second.expires > now)
      return;
    // The front is evicted when it was already answered, is expired, or either bound is reached.
    // With max_open_ 4096 and 4096 open, the next Open evicts the oldest live State, so the map
    // stays at 4096.
    if (!answered) pending_.erase(found);
    opened_.pop_front();
  }
}

std::string ChallengeStore::Open(const std::string& user, const std::string& client, const std::string& answer,
                                 ChallengeClock::time_point now) {
  std::string state = platform::RandomBytes(kStateSize);
  // Without random bytes nothing is stored, and the caller gets the empty State.
  if (state.empty()) return {};
  std::lock_guard<std::mutex> lock(mutex_);
  // Trimming before the insert keeps pending_ within max_open_ afterwards.
  DropStale(now);
  pending_[state] = {user, client, answer, now + lifetime_};
  opened_.push_back(state);
  return state;
}

ChallengeVerdict ChallengeStore::Answer(const std::string& state, const std::string& user, const std::string& client,
                                        const std::string& response, ChallengeClock::time_point now) {
  Pending pending;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = pending_.find(state);
    // Evicted, expired-and-trimmed and already answered States all end up here.
    if (found == pending_.end()) return ChallengeVerdict::kUnknownState;
    // Someone else presenting the State (it travels in clear) must not spend it:
    // it stays open for its own user at its own address.
    if (now < found->second.expires && found->second.user != user) return ChallengeVerdict::kOtherUser;
    // An expired State skips the user and address checks, so it is consumed and reported as
    // expired.
    if (now < found->second.expires && found->second.client != client) return ChallengeVerdict::kOtherClient;
    pending = std::move(found->second);
    pending_.erase(found);
  }
  if (now >= pending.expires) return ChallengeVerdict::kExpired;
  return SameSecret(pending.answer, response) ? ChallengeVerdict::kAnswered : ChallengeVerdict::kWrongResponse;
}

size_t ChallengeStore::open_count() {
  std::lock_guard<std::mutex> lock(mutex_);
  return pending_.size();
}

std::chrono::milliseconds ChallengeLifetimeFromEnvironment() {
  const char* text = std::getenv(kLifetimeVariable);
  // A non-numeric tail, a value below 1, or anything above 60000 falls back to the default. For
  // example, "500ms" gives 60000 ms, and strtol overflow lands above the bound.
  if (text == nullptr || *text == '\0') return ChallengeStore::kLifetime;
  char* end = nullptr;
  const long milliseconds = std::strtol(text, &end, 10);
  if (*end != '\0' || milliseconds < 1 || milliseconds > ChallengeStore::kLifetime.count())
    return ChallengeStore::kLifetime;
  return std::chrono::milliseconds(milliseconds);
}

}  // namespace tolmara::daemon
