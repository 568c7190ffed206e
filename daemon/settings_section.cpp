#include "daemon/settings_section.h"

#include <cstdio>
#include <cstring>

#include "runtime/blanks.h"

namespace tolmara::daemon {

SectionEntries ReadSectionEntries(const std::string& path, const std::string& section) {
  SectionEntries result;
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return result;
  bool inside = false;
  char buffer[1024];  // a longer line is read in pieces, as the library's reader does
  while (std::fgets(buffer, sizeof buffer, file) != nullptr) {
    const std::string line(runtime::TrimBlanksRight(buffer));
    if (!line.empty() && line.front() == '[' && line.back() == ']') {
      // Any header ends the open section, even one naming the same section again.
      inside = !inside && line.compare(1, section.size(), section) == 0 && line.size() >= section.size() + 2 &&
               line[section.size() + 1] == ']';
      result.found = result.found || inside;
      continue;
    }
    const size_t equals = line.find('=');
    if (inside && equals != std::string::npos)
      result.entries.emplace_back(runtime::TrimBlanks(std::string_view(line).substr(0, equals)),
                                  runtime::TrimBlanks(std::string_view(line).substr(equals + 1)));
  }
  std::fclose(file);
  return result;
}

}  // namespace tolmara::daemon
