// Requests dropped unanswered, counted by reason; safe for several threads.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <string>

namespace tolmara::daemon {

enum class DropReason {
  kMalformed,                    // not a RADIUS packet, or a code the daemon does not serve
  kUnknownClient,                // source not in [Clients]
  kBadMessageAuthenticator,      // wrong length, twice, or not matching the secret
  kMissingMessageAuthenticator,  // required and absent
  kBadAttribute,                 // lengths, NULs, repeated or conflicting attributes
  kInProgress,                   // a retransmission of a request still being answered
  kCount
};

// The reason as the log names it.
const char* DropReasonText(DropReason reason);

class DropCounters {
 public:
  // True for the first drop for REASON since start.
  bool Count(DropReason reason) {
    return counts_[static_cast<size_t>(reason)].fetch_add(1, std::memory_order_relaxed) == 0;
  }
  uint64_t Get(DropReason reason) const { return counts_[static_cast<size_t>(reason)].load(std::memory_order_relaxed); }
  // "unknown client 3, malformed 1" for the reasons that occurred; empty when none did.
  std::string Summary() const;

 private:
  std::array<std::atomic<uint64_t>, static_cast<size_t>(DropReason::kCount)> counts_{};
};

}  // namespace tolmara::daemon
