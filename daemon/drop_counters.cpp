/*
 * Maps each DropReason to its log text, and joins the non-zero counters into one summary line.
 */
#include "daemon/drop_counters.h"

namespace tolmara::daemon {
namespace {

constexpr const char* kReasonTexts[] = {
    "malformed", "unknown client", "bad Message-Authenticator", "no Message-Authenticator", "bad attribute",
    "retransmission in progress",
};
// Adding a DropReason without a text fails to compile.
static_assert(std::size(kReasonTexts) == static_cast<size_t>(DropReason::kCount));

}  // namespace

const char* DropReasonText(DropReason reason) { return kReasonTexts[static_cast<size_t>(reason)]; }

std::string DropCounters::Summary() const {
  std::string summary;
  // Reasons appear in enum order with zeros skipped: one malformed packet and three unknown
  // clients give "malformed 1, unknown client 3".
  for (size_t n = 0; n < counts_.size(); ++n) {
    // Each counter is read on its own, so the summary need not be a single consistent snapshot.
    const uint64_t count = counts_[n].load(std::memory_order_relaxed);
    if (count == 0) continue;
    if (!summary.empty()) summary += ", ";
    summary += std::string(kReasonTexts[n]) + " " + std::to_string(count);
  }
  return summary;
}

}  // namespace tolmara::daemon
