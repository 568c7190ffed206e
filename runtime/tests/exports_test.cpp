/*
 * Checks the export list against the built library: its 35 entries must be numbered 1 to 35 in
 * order with names in strictly ascending order, and the library's defined dynamic symbols, as nm
 * -D lists them, must equal the listed names exactly. VANTREL_EXPORTS_LIST and VANTREL_LIBRARY are
 * macros naming the list file and the library.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

namespace {

// Ordinal and name pairs of the one export list.
std::vector<std::pair<int, std::string>> ReadExportList() {
  std::ifstream list(VANTREL_EXPORTS_LIST);
  std::vector<std::pair<int, std::string>> entries;
  std::string line;
  while (std::getline(list, line)) {
    // Blank lines and lines starting with '#' are skipped; every other line holds an ordinal, then
    // a name.
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    int ordinal;
    std::string name;
    fields >> ordinal >> name;
    entries.emplace_back(ordinal, name);
  }
  return entries;
}

std::set<std::string> DynamicSymbols(const std::string& library) {
  std::set<std::string> names;
  FILE* nm = ::popen(("nm -D --defined-only '" + library + "'").c_str(), "r");
  char line[512];
  while (nm != nullptr && std::fgets(line, sizeof line, nm) != nullptr) {
    std::istringstream fields(line);
    std::string address, type, name;
    // Each nm line is address, type letter and name; a line with fewer fields leaves the name
    // empty and is skipped.
    fields >> address >> type >> name;
    if (!name.empty()) names.insert(name);
  }
  if (nm != nullptr) ::pclose(nm);
  return names;
}

TEST(ExportsTest, OrdinalsFollowTheOrderOfTheNames) {
  const auto entries = ReadExportList();
  ASSERT_EQ(entries.size(), 35u);
  for (size_t n = 0; n < entries.size(); ++n) {
    EXPECT_EQ(entries[n].first, static_cast<int>(n + 1));
    if (n > 0) {
      EXPECT_LT(entries[n - 1].second, entries[n].second);
    }
  }
}

TEST(ExportsTest, LibraryExportsExactlyTheListedFunctions) {
  std::set<std::string> listed;
  for (const auto& entry : ReadExportList()) listed.insert(entry.second);
  EXPECT_EQ(DynamicSymbols(VANTREL_LIBRARY), listed);
}

}  // namespace
