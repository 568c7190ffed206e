// How one lookup ended, sorted by what its caller does next.
#pragma once
#include "ado/com_error.h"
#include "authmod/mod_desc.h"

namespace tolmara::authmod {

enum class LookupOutcome {
  kValue = MOD_OUTCOME_VALUE,              // the database gave the value
  kNoRow = MOD_OUTCOME_NO_ROW,             // no such user
  kFailed = MOD_OUTCOME_FAILED,            // the database refused the statement or gave no usable value
  kUnavailable = MOD_OUTCOME_UNAVAILABLE,  // no connection, or one that was lost
  kMissed = MOD_OUTCOME_DEADLINE,          // the database did not answer in time
  kBadArgument = MOD_OUTCOME_BAD_ARGUMENT,
};

// True when the database itself answered: there is nothing to try elsewhere.
inline bool AnsweredByDatabase(LookupOutcome outcome) {
  return outcome == LookupOutcome::kValue || outcome == LookupOutcome::kNoRow || outcome == LookupOutcome::kFailed;
}

// What ERROR, raised by a statement on CONNECTION_LOST (true when the driver calls
// the connection dead), says of the lookup: a lost link is kUnavailable (worth a
// new connection), a time-out kMissed, no row kNoRow, anything else kFailed.
LookupOutcome ClassifyStatementError(const ado::ComError& error, bool connection_lost);

}  // namespace tolmara::authmod
