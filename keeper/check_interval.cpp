/*
 * Reads the check interval from the environment variable's text, keeping the default for anything
 * but whole milliseconds from one to one hour.
 */
#include "keeper/check_interval.h"

#include <charconv>
#include <cstring>

namespace tolmara::keeper {

std::chrono::milliseconds ParseCheckInterval(const char* text) {
  constexpr long kLongest = 3600 * 1000;
  if (text == nullptr) return kDefaultCheckInterval;
  const char* end = text + std::strlen(text);
  long value = 0;
  const auto [stop, error] = std::from_chars(text, end, value);
  // An oversized number sets an error, a leading blank fails to parse, and trailing text leaves
  // stop short of end, so "99999999999999999999", " 250" and "250ms" all give the default.
  if (error != std::errc() || stop != end || value < 1 || value > kLongest) return kDefaultCheckInterval;
  return std::chrono::milliseconds(value);
}

}  // namespace tolmara::keeper
