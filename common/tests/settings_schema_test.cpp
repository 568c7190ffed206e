/*
 * Checks the settings table against what its reading programs take. It tries values key by key,
 * checks where words stand in their lists, and requires every shipped default to pass its own
 * check.
 */
#include "common/settings_schema.h"

#include <gtest/gtest.h>

#include <string>

#include "common/settings_keys.h"

namespace tolmara::settings {
namespace {

TEST(SettingsSchemaTest, AcceptsWhatTheReadingProgramTakes) {
  const struct {
    const char* section;
    const char* key;
    std::string text;
    bool good;
  } cases[] = {
      {kRadius, radius::kThreads, "1", true},
      {kRadius, radius::kThreads, "256", true},
      {kRadius, radius::kThreads, "CORES", true},
      {kRadius, radius::kThreads, "0", false},
      {kRadius, radius::kThreads, "257", false},
      {kRadius, radius::kThreads, " 4", false},
      {kRadius, radius::kThreads, "4x", false},
      {kRadius, radius::kThreads, "", false},
      {kRadius, radius::kThreads, "99999999999999999999", false},
      {kRadius, radius::kLogLevel, "debug", true},
      {kRadius, radius::kLogLevel, "NONE", false},
      {kRadius, radius::kLogLevel, "8", false},
      {kRadius, radius::kRequireMessageAuthenticator, "No", true},
      {kRadius, radius::kRequireMessageAuthenticator, "cores", false},
      {kRadius, radius::kRequireMessageAuthenticator, std::string("yes\0", 4), false},
      {kRadius, radius::kEnableClass, "1", true},
      {kRadius, radius::kEnableClass, "2", false},
      {kRadius, radius::kListenAddresses, "0.0.0.0, ::", true},
      {kRadius, radius::kListenAddresses, "::1 127.0.0.1", true},
      {kRadius, radius::kListenAddresses, "", false},
      {kRadius, radius::kListenAddresses, "127.0.0.1/8", false},
      {kAdoCfg, adocfg::kCommandTimeout, "20", true},
      {kAdoCfg, adocfg::kCommandTimeout, "21", false},
      {kAdoCfg, adocfg::kStandbyConnectionString, "", true},
      {kAdoCfg, adocfg::kStandbyConnectionString, "Server=db2;Password=p'\"\\", true},
      {kAdoCfg, adocfg::kStandbyConnectionString, "Server=db2\n[Clients]\nx = 0.0.0.0/0", false},
      {kAdoCfg, adocfg::kStandbyConnectionString, "Server=db2\r", false},
      {kAdoCfg, adocfg::kStandbyConnectionString, std::string("Server=db2\0x", 12), false},
      {kAdoCfg, adocfg::kStandbyConnectionString, std::string(1022 - 26, 'x'), true},  // the line is 1,022 bytes
      {kAdoCfg, adocfg::kStandbyConnectionString, std::string(1022 - 25, 'x'), false},
  };
  // Numbers must be plain decimal within the range or one of the row's words in any case. Blanks,
  // trailing text, overflow and an embedded NUL are refused. The standby connection string also
  // refuses line breaks and NUL, and 996 characters fill the 1,022-byte line while 997 are
  // refused.
  for (const auto& c : cases)
    EXPECT_EQ(Accepts(SettingOf(c.section, c.key), c.text), c.good) << c.key << " = " << c.text;
}

TEST(SettingsSchemaTest, AWordsPlaceIsItsIndexAndALevelsIsItsNumber) {
  const SettingRow& level = SettingOf(kRadius, radius::kLogLevel);
  // The index is the word's place in the row's list, with case ignored: EMERG is first and info
  // seventh of eight.
  EXPECT_EQ(WordIndexOf(level, "info"), 6);
  EXPECT_EQ(WordIndexOf(level, "EMERG"), 0);
  EXPECT_EQ(WordsOf(level).size(), 8u);
  EXPECT_EQ(WordIndexOf(SettingOf(kRadius, radius::kAuthMethod), "CHAP"), 1);
  // A row without words gives nothing, even for a good number.
  EXPECT_FALSE(WordIndexOf(SettingOf(kRadius, radius::kPort), "1812")) << "a row without words";
}

TEST(SettingsSchemaTest, EveryDefaultPassesItsOwnCheck) {
  // Fails when a default changes without its range or its words.
  for (const SettingRow& row : Settings()) EXPECT_TRUE(Accepts(row, row.default_text)) << row.section << "/" << row.key;
}

}  // namespace
}  // namespace tolmara::settings
