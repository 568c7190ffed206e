// Answers already given, by source, identifier and request authenticator
// (RFC 5080 2.2.2), so a retransmission is answered again without the
// database. Safe for several threads; at most CAPACITY entries holding at most
// kAnswerBytes of answers, the oldest leaving first, each kept for kLifetime.
#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/ip_address.h"

namespace tolmara::daemon {

struct RequestKey {
  IpAddress address;
  uint16_t port;
  uint8_t identifier;
  std::array<uint8_t, 16> authenticator;
  bool operator==(const RequestKey&) const = default;
};

RequestKey MakeRequestKey(const IpAddress& address, uint16_t port, uint8_t identifier, std::string_view authenticator);

class DuplicateCache {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = Clock::time_point (*)();
  static constexpr std::chrono::seconds kLifetime{30};
  static constexpr size_t kCapacity = 32768;
  static constexpr size_t kAnswerBytes = 16 * 1024 * 1024;  // a challenge's prompt makes answers of up to 2 KB

  explicit DuplicateCache(size_t capacity = kCapacity, Now now = Clock::now, size_t answer_bytes = kAnswerBytes);

  enum class Seen { kNew, kInProgress, kAnswered };
  // kNew: KEY is now the caller's, who must Complete it. kAnswered: *ANSWER holds the answer.
  Seen Claim(const RequestKey& key, std::string* answer);
  // Stores the answer for KEY; an empty answer (the request was dropped) forgets KEY.
  void Complete(const RequestKey& key, std::string answer);

 private:
  struct Hash {
    uint64_t seed;
    size_t operator()(const RequestKey& key) const;
  };
  struct Entry {
    std::string answer;
    Clock::time_point since;
    bool answered = false;
  };
  void ForgetOld(Clock::time_point now);

  const size_t capacity_;
  const Now now_;
  const size_t answer_budget_;
  size_t answer_bytes_ = 0;
  std::mutex lock_;
  std::unordered_map<RequestKey, Entry, Hash> entries_;
  std::deque<std::pair<RequestKey, Clock::time_point>> order_;  // claims, oldest first
};

}  // namespace tolmara::daemon
