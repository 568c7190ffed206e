// Small rules of the pages that need no screen: trimming a column name, choosing
// the template item for a stored name.
#pragma once
#include <string>
#include <vector>

namespace tolmara::console {

// TEXT without leading and trailing white space (blank, tab, line breaks, vertical tab, form feed).
std::string TrimWhiteSpace(const std::string& text);

// The first of ITEMS that begins with NAME, ignoring ASCII case; -1 when NAME is
// empty or no item matches.
int TemplateItemIndex(const std::vector<const char*>& items, const std::string& name);

}  // namespace tolmara::console
