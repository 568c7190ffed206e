// Blanks around settings names and values, and around the parts of a connection
// string: one definition for the settings reader, the console's INI document and
// the data access layer.
#pragma once
#include <string_view>

namespace tolmara::runtime {

inline constexpr std::string_view kBlanks = " \t\r\n";

inline std::string_view TrimBlanksRight(std::string_view text, std::string_view blanks = kBlanks) {
  const size_t last = text.find_last_not_of(blanks);
  return last == std::string_view::npos ? text.substr(0, 0) : text.substr(0, last + 1);
}

inline std::string_view TrimBlanks(std::string_view text, std::string_view blanks = kBlanks) {
  const size_t first = text.find_first_not_of(blanks);
  return first == std::string_view::npos ? text.substr(0, 0) : TrimBlanksRight(text.substr(first), blanks);
}

}  // namespace tolmara::runtime
