// Every entry of one section of a settings file, for sections whose keys are not
// known beforehand, read by the console's rules for the same file, so that the
// list the console shows is the list the daemon uses: a header is a line that
// begins with '[' and names the section before its first ']'; a line whose key
// begins with ';', '#' or '[', or that has no key before its '=', is no entry;
// only the first section of the name counts.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace tolmara::settings {

struct SectionEntries {
  bool found = false;  // the section's header stands in the file
  std::vector<std::pair<std::string, std::string>> entries;  // key and value, trimmed, in file order
  int later_sections = 0;  // further sections of the same name, which are left out
};

SectionEntries ReadSectionEntries(const std::string& path, const std::string& section);

}  // namespace tolmara::settings
