#include "authmod/lookup_outcome.h"

#include <string_view>

namespace tolmara::authmod {
namespace {

// True when one of the joined diagnostic records ("08S01: ...; HY000: ...") has a
// SQLSTATE that begins with PREFIX.
bool HasState(std::string_view diagnostics, std::string_view prefix) {
  for (size_t at = 0; at < diagnostics.size();) {
    if (diagnostics.substr(at, prefix.size()) == prefix) return true;
    const size_t next = diagnostics.find("; ", at);
    if (next == std::string_view::npos) break;
    at = next + 2;
  }
  return false;
}

}  // namespace

LookupOutcome ClassifyStatementError(const ado::ComError& error, bool connection_lost) {
  if (error.Error() == ado::kNoCurrentRecord) return LookupOutcome::kNoRow;
  const std::string& said = error.Description();
  // 08: connection exceptions; HYT00 and HYT01: the statement's or the connection's
  // time-out; HY008 and PostgreSQL's 57014: a call cancelled, as a time-out cancels it.
  if (connection_lost || HasState(said, "08")) return LookupOutcome::kUnavailable;
  if (HasState(said, "HYT0") || HasState(said, "HY008") || HasState(said, "57014")) return LookupOutcome::kMissed;
  return LookupOutcome::kFailed;
}

}  // namespace tolmara::authmod
