// The check that a program reads exactly the settings table's rows that name it
// as a reader, shared by each program's tests.
#pragma once
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/settings_schema.h"

namespace tolmara::testing {

inline void ExpectReadsAreTheTablesRows(const std::vector<std::pair<std::string, std::string>>& keys_read,
                                        settings::Reader reader) {
  std::set<std::pair<std::string, std::string>> read;
  for (const auto& [section, key] : keys_read) {
    const settings::SettingRow* row = settings::FindSetting(section, key);
    ASSERT_NE(row, nullptr) << section << "/" << key << " is in no row of the table";
    EXPECT_TRUE(row->readers & reader) << section << "/" << key << " does not name this reader";
    read.emplace(section, key);
  }
  for (const settings::SettingRow& row : settings::Settings()) {
    if (row.readers & reader) {
      EXPECT_TRUE(read.count({row.section, row.key})) << row.section << "/" << row.key << " is not read";
    }
  }
}

}  // namespace tolmara::testing
