// The advanced page's settings and the client list over real files: defaults
// from the settings table, written only when changed, checked as the daemon
// checks them.
#include <gtest/gtest.h>

#include <string>

#include "common/section_entries.h"
#include "common/settings_keys.h"
#include "common/settings_schema.h"
#include "console/client_list_rules.h"
#include "console/console_texts.h"
#include "console/settings_keys.h"
#include "settings_keys_fixture.h"
#include "testsupport/test_support.h"

namespace tolmara::console {
namespace {

using tolmara::testing::ReadFile;
using tolmara::testing::ScopedEnv;
using tolmara::testing::TempDir;
using tolmara::testing::WriteFile;


// The 21 keys with values that pass every check.
const std::string kPartsKeys =
    "[Radius]\nPort = 1812\nShareSecret = A2B5B400916FAE2B7970\nAuthMethod = pap\nGlobalReply = \nEnableClass = 0\n"
    "EnableChallenge = 0\nEnableMobile = 0\nEnableIPAddr = 0\n"
    "[AdoCfg]\nProvider = SQLite3\nConnectionString = Database=users.db;NoCreat=1\nConnectionTimeout = 15\n"
    "CfgTemplate = Other\n"
    "[QueryPassSQL]\nUserField = username\nPassField = password\nTableName = users\nClassField = class\n"
    "ReplyField = reply\nChallengeField = challenge\nMobileField = mobile\nIPAddrField = ipaddr\nIPMaskField = ipmask\n";

// The 21 keys with LINES added at the start of [Radius].
std::string WithRadiusLines(const std::string& lines) {
  // Works on a copy, so kPartsKeys stays as it is for the other tests.
  std::string text = kPartsKeys;
  // The lines go right after the section header and before Port: "[Radius]\n" is 9 characters
  // long, so for a header found at offset 0 the insert lands at offset 9. insert returns the
  // edited string, which is returned by value.
  return text.insert(text.find("[Radius]\n") + 9, lines);
}

// The base fixture's Open, pages_, keys_, sheet_, path_ and ApplyFailingAt serve every test below,
// and each Open loads the given text as the settings file.
class AdvancedSettingsTest : public SettingsKeysTest {
 protected:
  // Applies; the message it stopped at, or "" when it saved.
  std::string Apply() { return ApplyFailingAt(); }
};

// With only the 21 keys in the file, every value on the two daemon pages comes from the settings
// table, and loading alone reports no change.
TEST_F(AdvancedSettingsTest, MissingKeysShowTheTablesDefaultsAndStayOutOfTheFile) {
  Open(kPartsKeys);
  const AdvancedPageValues& advanced = pages_.advanced;
  EXPECT_EQ(advanced.listen_addresses, "0.0.0.0, ::");
  EXPECT_EQ(advanced.threads, "1");
  EXPECT_EQ(advanced.require_message_authenticator, 0);
  EXPECT_EQ(advanced.command_timeout, "3");
  EXPECT_EQ(advanced.standby_connection_string, "");
  EXPECT_FALSE(advanced.clients_section);
  const LogAndLockoutPageValues& log = pages_.log_and_lockout;
  EXPECT_EQ(log.log_level, 6);
  EXPECT_EQ(log.log_max_size, "104857600");
  EXPECT_EQ(log.log_kept_parts, "2");
  EXPECT_EQ(log.wrong_codes_allowed, "3");
  EXPECT_EQ(log.lockout_seconds, "3600");
  EXPECT_FALSE(keys_.IsSettingsModified());

  // A change to one of the 21 keys gives the save something to write, so the scan below checks
  // what a real save leaves out.
  pages_.db_conn.provider = "MariaDB";
  EXPECT_EQ(Apply(), "");
  const std::string saved = ReadFile(path_);
  for (const settings::SettingRow& row : settings::Settings()) {
    // This relies on the order of Page: every page from kAdvanced on holds settings only the
    // daemon reads.
    if (row.page < Page::kAdvanced) continue;  // the daemon's own pages
    // A key written by the save would appear as "Key =", so finding that text means a default was
    // written although nothing changed it.
    EXPECT_EQ(saved.find(std::string(row.key) + " ="), std::string::npos) << row.key << " written unchanged:\n" << saved;
  }
  // The file had no [Clients] and the list stayed empty, so no section is created.
  EXPECT_EQ(saved.find("[Clients]"), std::string::npos);
}

TEST_F(AdvancedSettingsTest, StoredValuesLoadAsTheDaemonReadsThemAndOnlyChangesAreWritten) {
  // Stored values are spelled the way the daemon accepts them: a level word, an upper-case yes,
  // the word cores, and an empty value that the daemon takes as its default.
  Open(WithRadiusLines("LogLevel = info\nRequireMessageAuthenticator = YES\nThreads = cores\nLockoutSeconds =\n"));
  EXPECT_EQ(pages_.log_and_lockout.log_level, 6);
  EXPECT_EQ(pages_.log_and_lockout.lockout_seconds, "3600") << "empty: the default, as the daemon takes it";
  EXPECT_EQ(pages_.advanced.require_message_authenticator, 1);
  EXPECT_EQ(pages_.advanced.threads, "cores");
  // Loaded values are compared with the file by meaning rather than by text, so "info" against 6
  // and "YES" against 1 count as unchanged.
  EXPECT_FALSE(keys_.IsSettingsModified()) << "\"info\" is level 6 and \"YES\" is yes";

  pages_.log_and_lockout.log_level = 7;
  pages_.log_and_lockout.wrong_codes_allowed = "5";
  // This field is an index among its setting's words; the check below shows that index 2 is saved
  // as "no".
  pages_.advanced.require_message_authenticator = 2;
  pages_.advanced.command_timeout = "5";
  pages_.advanced.listen_addresses = "127.0.0.1, ::1";
  EXPECT_TRUE(keys_.IsSettingsModified());
  EXPECT_EQ(Apply(), "");
  // A separate document reads the file back from disk, so the checks see only what was written,
  // not anything keys_ holds.
  CIniDocument saved;
  saved.SetPath(path_);
  ASSERT_TRUE(saved.Load());
  EXPECT_EQ(saved.GetString("Radius", "LogLevel"), "7");
  EXPECT_EQ(saved.GetString("Radius", "RequireMessageAuthenticator"), "no");
  EXPECT_EQ(saved.GetString("Radius", "Threads"), "cores") << "unchanged, kept as written";
  EXPECT_EQ(saved.GetString("AdoCfg", "CommandTimeout"), "5");
  EXPECT_EQ(saved.GetString("Radius", "WrongCodesAllowed"), "5");
  EXPECT_EQ(saved.GetString("Radius", "LockoutSeconds"), "") << "unchanged, kept as written";
  EXPECT_EQ(saved.GetString("Radius", "ListenAddresses"), "127.0.0.1, ::1");
  // After reloading, the saved texts compare equal to the page values, so nothing shows as
  // modified.
  keys_.LoadSettings();
  EXPECT_FALSE(keys_.IsSettingsModified());
}

// Each case puts one bad value into one field and expects the daemon's refusal text, with its page
// brought forward and its control focused. The page defaults to kAdvanced.
TEST_F(AdvancedSettingsTest, BadValuesAreRefusedInTheDaemonsWordsOnTheirPage) {
  const struct {
    // A captureless lambda converts to this plain function pointer, and the reference it returns
    // lets the loop assign through it.
    std::string& (*field)(SettingsPages&);
    std::string value;
    std::string refusal;
    int control;
    Page page = Page::kAdvanced;
  } cases[] = {
      {[](SettingsPages& p) -> std::string& { return p.advanced.threads; }, "0", "Radius/Threads is \"0\", not a number from 1 to 256 or cores",
       control::kThreads},
      {[](SettingsPages& p) -> std::string& { return p.advanced.threads; }, "", "Radius/Threads is \"\", not a number from 1 to 256 or cores",
       control::kThreads},
      {[](SettingsPages& p) -> std::string& { return p.log_and_lockout.log_max_size; }, "2147483648",
       "Radius/LogMaxSize is \"2147483648\", not a byte count from 0 to 2147483647", control::kLogMaxSize,
       Page::kLogAndLockout},
      {[](SettingsPages& p) -> std::string& { return p.log_and_lockout.log_kept_parts; }, "0",
       "Radius/LogKeptParts is \"0\", not a number of parts from 1 to 9", control::kLogKeptParts, Page::kLogAndLockout},
      {[](SettingsPages& p) -> std::string& { return p.log_and_lockout.lockout_seconds; }, "86401",
       "Radius/LockoutSeconds is \"86401\", not a number of seconds from 1 to 86400", control::kLockoutSeconds,
       Page::kLogAndLockout},
      {[](SettingsPages& p) -> std::string& { return p.advanced.command_timeout; }, "21", "AdoCfg/CommandTimeout is \"21\", not a number of seconds from 1 to 20",
       control::kCommandTimeout},
      {[](SettingsPages& p) -> std::string& { return p.advanced.listen_addresses; }, "127.0.0.1, localhost",
       "Radius/ListenAddresses is \"127.0.0.1, localhost\", not up to 16 IP addresses separated by commas, 0.0.0.0 or :: alone in its family",
       control::kListenAddresses},
      {[](SettingsPages& p) -> std::string& { return p.advanced.listen_addresses; }, "::1\n[Radius]",
       "Radius/ListenAddresses is \"::1\n[Radius]\", not up to 16 IP addresses separated by commas, 0.0.0.0 or :: alone in its family", control::kListenAddresses},
  };
  // The settings are reopened for every case, so no bad value from an earlier case carries over.
  for (const auto& c : cases) {
    Open(kPartsKeys);
    // This byte-for-byte snapshot shows that a refusal writes nothing at all.
    const std::string before = ReadFile(path_);
    c.field(pages_) = c.value;
    EXPECT_EQ(Apply(), c.refusal);
    // The navigator records each call, so back() is the page and control from the last refusal.
    EXPECT_EQ(sheet_.pages.back(), c.page);
    EXPECT_EQ(sheet_.controls.back(), c.control);
    EXPECT_EQ(ReadFile(path_), before) << "nothing written";
  }
}

// Comments sit before the entries they describe. Removing "old" drops only its line, the changed b
// keeps "; building B" above it, and the new v6 is added after the last entry, before the trailing
// commented-out line, the blank line and [Other].
TEST_F(AdvancedSettingsTest, TheClientListIsSavedWholeKeepingTheOperatorsNotes) {
  Open(kPartsKeys +
       "[Clients]\n; the lab's switches\nlab = 10.1.0.0/16\nold = 192.0.2.9\n; building B\nb = 192.0.2.10\n"
       "; old = 10.0.0.0/8\n\n[Other]\nx = 1\n");
  // This is an ASSERT because the list checks and the save below depend on the section having been
  // found.
  ASSERT_TRUE(pages_.advanced.clients_section);
  EXPECT_EQ(pages_.advanced.clients,
            (std::vector<ClientEntry>{{"lab", "10.1.0.0/16"}, {"old", "192.0.2.9"}, {"b", "192.0.2.10"}}));
  EXPECT_FALSE(keys_.IsSettingsModified());

  pages_.advanced.clients = {{"lab", "10.1.0.0/16"}, {"b", "192.0.2.11"}, {"v6", "2001:db8::/32"}};
  EXPECT_TRUE(keys_.IsSettingsModified());
  EXPECT_EQ(Apply(), "");
  const std::string saved = ReadFile(path_);
  EXPECT_NE(saved.find("[Clients]\n; the lab's switches\nlab = 10.1.0.0/16\n; building B\nb = 192.0.2.11\n"
                       "v6 = 2001:db8::/32\n; old = 10.0.0.0/8\n\n[Other]\nx = 1\n"),
            std::string::npos)
      << saved;
  keys_.LoadSettings();
  EXPECT_FALSE(keys_.IsSettingsModified());
}

// Three notes are possible: with no section, everyone is accepted; with a non-empty list, only
// those listed are; with a section present but empty, nobody is.
TEST_F(AdvancedSettingsTest, AFirstClientCreatesTheSectionAndAnEmptiedListKeepsIt) {
  Open(kPartsKeys);
  EXPECT_STREQ(ClientListNote(pages_.advanced), texts::kClientsEveryone);
  pages_.advanced.clients = {{"nas1", "192.0.2.7"}};
  EXPECT_STREQ(ClientListNote(pages_.advanced), texts::kClientsListed);
  // Clearing the list brings back the loaded state (no section and no entries), which equals the
  // file, so there is nothing to save.
  pages_.advanced.clients.clear();  // added and removed again: nothing to save
  EXPECT_STREQ(ClientListNote(pages_.advanced), texts::kClientsEveryone);
  EXPECT_FALSE(keys_.IsSettingsModified());

  pages_.advanced.clients = {{"nas1", "192.0.2.7"}};
  EXPECT_EQ(Apply(), "");
  EXPECT_NE(ReadFile(path_).find("[Clients]\nnas1 = 192.0.2.7\n"), std::string::npos);
  // After reloading, clients_section is true, which is why the emptied list below reads as nobody
  // rather than everyone.
  keys_.LoadSettings();
  pages_.advanced.clients.clear();  // every request is dropped then, as the note says
  EXPECT_STREQ(ClientListNote(pages_.advanced), texts::kClientsNobody);
  // The save keeps the empty [Clients] header and removes the entry, so the file means "drop every
  // request".
  EXPECT_EQ(Apply(), "");
  const std::string saved = ReadFile(path_);
  EXPECT_NE(saved.find("[Clients]"), std::string::npos);
  EXPECT_EQ(saved.find("nas1"), std::string::npos);
}

// However an operator wrote [Clients], the console lists what the daemon reads
// (the fuzz target of the INI document checks the same after every edit).
TEST_F(AdvancedSettingsTest, TheConsoleListsTheClientsTheDaemonReads) {
  // Each text tries a different layout: comment lines starting with ; or #, empty names, a
  // repeated section, a comment after the header, an indented header, padding and CRLF line ends,
  // extra equals signs, a similarly named section, bracketed names and duplicate names.
  const std::string files[] = {
      "[Clients]\n; old = 10.0.0.0/8\n# older = 10.0.0.0/8\nnas1 = 192.0.2.7\n",
      "[Clients]\n=0.0.0.0/0\n  = ::/0\nnas1 = 192.0.2.7\n",
      "[Clients]\nnas1 = 192.0.2.7\n[Other]\nx = 1\n[Clients]\nlate = 0.0.0.0/0\n",
      "[Clients] ; the office\nnas1 = 192.0.2.7\n",
      "  [Clients]\nnas1 = 192.0.2.7\n",
      "[Clients]\n  nas1   =   192.0.2.7  \nnas2=2001:db8::1\nnas1 = 192.0.2.8\n",
      "[Clients]\r\nnas1 = 192.0.2.7\r\n",
      "[Clients]\nkey = value = more\n[Clients2]\nnot = 1.2.3.4\n",
      "[Clients]\n[]x = 10.0.0.0/8\n [y] = 10.0.0.0/8\nlab = 10.0.0.0/8\nlab = 10.1.0.0/16\n",
  };
  for (const std::string& clients : files) {
    Open(kPartsKeys + clients);
    std::vector<std::pair<std::string, std::string>> listed;
    // The page entries are turned into pairs so they compare directly with the entries the shared
    // reader returns.
    for (const ClientEntry& entry : pages_.advanced.clients) listed.emplace_back(entry.name, entry.address);
    const settings::SectionEntries read = settings::ReadSectionEntries(path_, settings::kClients);
    EXPECT_EQ(listed, read.entries) << clients;
    // Whether the section was found must agree as well, because an empty section and a missing one
    // mean different things.
    EXPECT_EQ(pages_.advanced.clients_section, read.found) << clients;
  }
}

// An index of -1 means a new entry. Any other index is the entry being edited, whose own name does
// not count as taken. So nas1 at index 1 passes, while nas1 at index 0 (lab's slot) collides with
// the existing nas1.
TEST(ClientEntryRefusalTest, RefusesWhatTheDaemonWouldLeaveOutOrTheFileWouldReadOtherwise) {
  const std::vector<ClientEntry> clients = {{"lab", "10.0.0.0/8"}, {"nas1", "192.0.2.7"}};
  const struct {
    int index;
    ClientEntry entry;
    std::string refusal;
  } cases[] = {
      {-1, {"nas2", "192.0.2.8"}, ""},
      {-1, {"v6", "2001:db8::/32"}, ""},
      {1, {"nas1", "192.0.2.9"}, ""},  // editing keeps its own name
      {-1, {"中文名称中文名称中文名称中文名称中文名称中文名称中文名称中文名称", "192.0.2.8"}, ""},  // 32 characters
      {-1, {"", "192.0.2.8"}, texts::kClientNameEmpty},
      {-1, {"nas1", "192.0.2.8"}, texts::kClientNameTaken},
      {0, {"nas1", "192.0.2.8"}, texts::kClientNameTaken},
      {-1, {"a=b", "192.0.2.8"}, texts::kClientNameBad},
      {-1, {"[Radius]", "192.0.2.8"}, texts::kClientNameBad},
      {-1, {";x", "192.0.2.8"}, texts::kClientNameBad},
      {-1, {"a\nb", "192.0.2.8"}, texts::kClientNameBad},
      {-1, {std::string("a\0b", 3), "192.0.2.8"}, texts::kClientNameBad},
      {-1, {std::string(65, 'n'), "192.0.2.8"}, texts::kClientNameBad},
      {-1, {"nas3", "nas.example"}, "Clients/nas3 is \"nas.example\", not an IP address or range; left out"},
      {-1, {"nas3", "10.0.0.0/33"}, "Clients/nas3 is \"10.0.0.0/33\", not an IP address or range; left out"},
      {-1, {"nas3", "192.0.2.7\\"}, "Clients/nas3 is \"192.0.2.7\\\", not an IP address or range; left out"},
  };
  // The counted names show the limit is in characters, not bytes: the 32 Chinese characters (96
  // bytes in UTF-8) pass, while 65 ASCII characters are refused. The string built with length 3
  // keeps its embedded NUL, which a plain literal would cut off.
  for (const auto& c : cases) EXPECT_EQ(ClientEntryRefusal(clients, c.index, c.entry), c.refusal) << c.entry.name;
}

}  // namespace
}  // namespace tolmara::console
