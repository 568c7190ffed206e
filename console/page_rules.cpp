#include "console/page_rules.h"

#include <strings.h>

namespace tolmara::console {

std::string TrimWhiteSpace(const std::string& text) {
  constexpr char kWhiteSpace[] = " \t\r\n\v\f";
  const size_t begin = text.find_first_not_of(kWhiteSpace);
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(kWhiteSpace) - begin + 1);
}

int TemplateItemIndex(const std::vector<const char*>& items, const std::string& name) {
  if (name.empty()) return -1;
  for (size_t n = 0; n < items.size(); ++n)
    if (::strncasecmp(items[n], name.c_str(), name.size()) == 0) return static_cast<int>(n);
  return -1;
}

}  // namespace tolmara::console
