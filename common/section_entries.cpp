/*
 * Reads one section's key-value pairs line by line with fgets. A header line sets the inside flag,
 * which turns on only for the first header of the wanted name; each later header of that name is
 * counted instead. A missing file gives found false and no entries.
 */
#include "common/section_entries.h"

#include <cstdio>
#include <optional>
#include <string_view>

#include "runtime/blanks.h"

namespace tolmara::settings {
namespace {

// The name a header line gives, or nothing when LINE is no header.
std::optional<std::string_view> HeaderName(std::string_view line) {
  const size_t close = line.find(']');
  // close < 2 refuses "[]", so a header always names something. Only trailing blanks are trimmed,
  // so an indented "[x]" is no header.
  if (line.empty() || line.front() != '[' || close == std::string_view::npos || close < 2) return std::nullopt;
  return line.substr(1, close - 1);
}

}  // namespace

SectionEntries ReadSectionEntries(const std::string& path, const std::string& section) {
  SectionEntries result;
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return result;
  bool inside = false;
  char buffer[1024];  // a longer line is read in pieces, as the library's reader does
  while (std::fgets(buffer, sizeof buffer, file) != nullptr) {
    std::string_view line = runtime::TrimBlanksRight(buffer);
    if (const std::optional<std::string_view> name = HeaderName(line)) {
      inside = *name == section && !result.found;
      if (*name == section && result.found) ++result.later_sections;
      result.found = result.found || inside;
      continue;
    }
    // The key is the trimmed text before the first '='. The value keeps any further '=', so "a =
    // b=c" gives "a" and "b=c".
    const std::string_view key = runtime::TrimBlanks(line.substr(0, line.find('=')));
    if (!inside || line.find('=') == std::string_view::npos || key.empty() || key.front() == ';' || key.front() == '#' ||
        key.front() == '[')
      continue;
    result.entries.emplace_back(key, runtime::TrimBlanks(line.substr(line.find('=') + 1)));
  }
  std::fclose(file);
  return result;
}

}  // namespace tolmara::settings
