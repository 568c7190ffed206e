/*
 * Trims column names and picks the template item that a stored name begins.
 */
#include "console/page_rules.h"

#include <strings.h>

#include "runtime/blanks.h"

namespace tolmara::console {

std::string TrimWhiteSpace(const std::string& text) { return std::string(runtime::TrimBlanks(text, " \t\r\n\v\f")); }

int TemplateItemIndex(const std::vector<const char*>& items, const std::string& name) {
  if (name.empty()) return -1;
  for (size_t n = 0; n < items.size(); ++n)
    if (::strncasecmp(items[n], name.c_str(), name.size()) == 0) return static_cast<int>(n);
  return -1;
}

}  // namespace tolmara::console
