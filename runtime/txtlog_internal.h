// Hooks into the log state for the library's own tests. Not exported.
#pragma once
#include <ctime>

namespace tolmara::runtime {

// Replaces the log's clock so a change of day can be shown without waiting for
// midnight; null restores the system clock.
using LogClock = std::time_t (*)();
void SetLogClock(LogClock clock);

// Closes the open file and restores the state the library has at load.
void ResetLog();

}  // namespace tolmara::runtime
