/*
 * Remembers requests by source address, port, identifier and request authenticator, so that a
 * retransmission receives the stored answer. Claim enters an unanswered entry for a new key and
 * queues it in order_. Complete then stores the answer, or erases the entry when the answer is
 * empty. ForgetOld removes items from the front of order_ while the cache is over capacity, over
 * its answer-byte budget, or holds an item older than kLifetime. Claim and Complete do all of this
 * while holding lock_.
 */
#include "daemon/duplicate_cache.h"

#include <cstring>
#include <random>

namespace tolmara::daemon {

RequestKey MakeRequestKey(const IpAddress& address, uint16_t port, uint8_t identifier, std::string_view authenticator) {
  RequestKey key{address, port, identifier, {}};
  // Exactly 16 bytes are copied, so the authenticator view must hold at least that many.
  std::memcpy(key.authenticator.data(), authenticator.data(), key.authenticator.size());
  return key;
}

// Seeded per cache, so that nobody can choose keys that all land in one bucket.
size_t DuplicateCache::Hash::operator()(const RequestKey& key) const {
  // The layout is 8 bytes of seed, 16 of address, 2 of port, 1 of identifier and 16 of
  // authenticator, 43 bytes in all.
  char bytes[8 + 16 + 2 + 1 + 16];
  std::memcpy(bytes, &seed, 8);
  std::memcpy(bytes + 8, key.address.bytes().data(), 16);
  std::memcpy(bytes + 24, &key.port, 2);
  bytes[26] = static_cast<char>(key.identifier);
  std::memcpy(bytes + 27, key.authenticator.data(), 16);
  return std::hash<std::string_view>()(std::string_view(bytes, sizeof bytes));
}

DuplicateCache::DuplicateCache(size_t capacity, Now now, size_t answer_bytes)
    : capacity_(capacity), now_(now), answer_budget_(answer_bytes), entries_(16, Hash{std::random_device()() * 0x9E3779B97F4A7C15ull}) {}

void DuplicateCache::ForgetOld(Clock::time_point now) {
  while (!order_.empty() && (order_.size() > capacity_ || answer_bytes_ > answer_budget_ ||
                              now - order_.front().second >= kLifetime)) {
    const auto& [key, since] = order_.front();
    auto found = entries_.find(key);
    // Matching `since` means an order_ item whose entry was erased and then claimed again later
    // leaves the newer entry in place.
    if (found != entries_.end() && found->second.since == since) {
      answer_bytes_ -= found->second.answer.size();
      entries_.erase(found);
    }
    order_.pop_front();
  }
}

DuplicateCache::Seen DuplicateCache::Claim(const RequestKey& key, std::string* answer) {
  const Clock::time_point now = now_();
  std::lock_guard<std::mutex> hold(lock_);
  ForgetOld(now);
  auto [found, inserted] = entries_.try_emplace(key);
  if (!inserted) {
    // A copy still being answered is not answered twice; the caller receives kInProgress.
    if (!found->second.answered) return Seen::kInProgress;
    *answer = found->second.answer;
    return Seen::kAnswered;
  }
  found->second.since = now;
  order_.emplace_back(key, now);
  // Run again because the new entry may have pushed the count past capacity.
  ForgetOld(now);
  return Seen::kNew;
}

void DuplicateCache::Complete(const RequestKey& key, std::string answer) {
  std::lock_guard<std::mutex> hold(lock_);
  auto found = entries_.find(key);
  if (found == entries_.end() || found->second.answered) return;  // pushed out meanwhile
  if (answer.empty()) {
    // Erasing lets a retransmission of a dropped request be claimed again as new; its order_ item
    // is skipped later by the `since` check.
    entries_.erase(found);
    return;
  }
  answer_bytes_ += answer.size();
  found->second.answer = std::move(answer);
  found->second.answered = true;
  // A large answer can push the byte total over budget; the oldest entries then leave.
  ForgetOld(now_());
}

}  // namespace tolmara::daemon
