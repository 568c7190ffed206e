// Every entry of one section of a settings file, read by the same rules as the
// runtime library's reader, for sections whose keys are not known beforehand.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace tolmara::daemon {

struct SectionEntries {
  bool found = false;  // the section's header stands in the file
  std::vector<std::pair<std::string, std::string>> entries;  // key and value, trimmed, in file order
};

SectionEntries ReadSectionEntries(const std::string& path, const std::string& section);

}  // namespace tolmara::daemon
