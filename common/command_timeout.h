// AdoCfg/CommandTimeout: the seconds a request's lookups may take, read alike by
// the module (the driver's statement time-out) and the daemon (the deadline it keeps).
#pragma once
#include <string_view>

namespace tolmara::settings {

inline constexpr int kDefaultCommandTimeout = 3;
// Well below the 30 s for which the daemon remembers a request it has not answered yet.
inline constexpr int kLongestCommandTimeout = 20;

// The seconds TEXT names (1 to 20), or 0 when it names none.
constexpr int ParseCommandTimeout(std::string_view text) {
  if (text.empty() || text.size() > 2) return 0;
  int seconds = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    seconds = seconds * 10 + (c - '0');
  }
  return seconds >= 1 && seconds <= kLongestCommandTimeout ? seconds : 0;
}

}  // namespace tolmara::settings
