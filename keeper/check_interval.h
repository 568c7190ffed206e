// How often the keeper looks for the daemon: 10 s, or what TOLMARA_KEEPER_INTERVAL_MS says,
// so that tests need not wait for the system's pace.
#pragma once
#include <chrono>

namespace tolmara::keeper {

inline constexpr std::chrono::milliseconds kDefaultCheckInterval{10000};
inline constexpr char kCheckIntervalVariable[] = "TOLMARA_KEEPER_INTERVAL_MS";

// TEXT (the variable's value, may be null) as whole milliseconds from 1 to one hour;
// anything else gives the default.
std::chrono::milliseconds ParseCheckInterval(const char* text);

}  // namespace tolmara::keeper
