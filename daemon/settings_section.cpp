#include "daemon/settings_section.h"

#include <cstdio>
#include <cstring>

namespace tolmara::daemon {
namespace {

constexpr char kBlanks[] = " \t\r\n";

std::string Trimmed(const std::string& text) {
  const size_t begin = text.find_first_not_of(kBlanks);
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(kBlanks) - begin + 1);
}

}  // namespace

SectionEntries ReadSectionEntries(const std::string& path, const std::string& section) {
  SectionEntries result;
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return result;
  bool inside = false;
  char buffer[1024];  // a longer line is read in pieces, as the library's reader does
  while (std::fgets(buffer, sizeof buffer, file) != nullptr) {
    std::string line(buffer, std::strlen(buffer));
    line.erase(line.find_last_not_of(kBlanks) + 1);
    if (!line.empty() && line.front() == '[' && line.back() == ']') {
      // Any header ends the open section, even one naming the same section again.
      inside = !inside && line.compare(1, section.size(), section) == 0 && line.size() >= section.size() + 2 &&
               line[section.size() + 1] == ']';
      result.found = result.found || inside;
      continue;
    }
    const size_t equals = line.find('=');
    if (inside && equals != std::string::npos)
      result.entries.emplace_back(Trimmed(line.substr(0, equals)), Trimmed(line.substr(equals + 1)));
  }
  std::fclose(file);
  return result;
}

}  // namespace tolmara::daemon
