// The settings keys over real files, a registry of the test's own and scripted answers.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "common/settings_schema.h"
#include "console/console_texts.h"
#include "console/settings_keys.h"
#include "fakes.h"
#include "settings_keys_fixture.h"
#include "testsupport/test_support.h"

namespace tolmara::console {
namespace {

using tolmara::testing::ReadFile;
using tolmara::testing::ScopedEnv;
using tolmara::testing::TempDir;
using tolmara::testing::WriteFile;


// Runs the console's settings keys against real settings files, using test doubles from the
// fixture and scripted answers to its questions. Each fixture test opens a settings text with
// Open, edits the page values, and then calls ApplySettings or ApplyFailingAt. It then checks four
// things: the messages shown, the pages and controls the sheet was asked to activate, the text on
// disk, and whether the keys still report a change. The checks run in a fixed order, and the first
// failure ends the apply before anything is written. Two table tests hold ConsoleSettingKeys and
// the shipped tolmara.ini to the shared settings table.
TEST_F(SettingsKeysTest, EmptyFileLoadsEmptyFailsInOrderThenSavesAll21KeysInOrder) {
  Open("");
  // An empty file leaves the numeric fields as "0", so the port fails the range check rather than
  // the format check.
  EXPECT_EQ(pages_.radius.port_text, "0");
  EXPECT_EQ(pages_.db_conn.timeout_text, "0");
  EXPECT_EQ(pages_.radius.auth_method, 0);
  EXPECT_EQ(pages_.radius.secret, "");
  EXPECT_EQ(pages_.radius_class.enable_class + pages_.mobile_and_ip.enable_ipaddr, 0);
  EXPECT_TRUE(keys_.IsSettingsModified()) << "a save would write the keys the file lacks";

  // ApplyFailingAt yields the failing check's text, or "" once every check passes. Each fix below
  // moves the failure one step along: port, user field, password field, table name, connection
  // string, then time-out.
  EXPECT_EQ(ApplyFailingAt(), texts::kPortRange);
  EXPECT_EQ(sheet_.pages, std::vector<Page>{Page::kRadius});
  // The port failure activates the Radius page and control 1010; the SQL query failures activate
  // controls 1000 and 1002 on their own page.
  EXPECT_EQ(sheet_.controls, std::vector<int>{1010});
  pages_.radius.port_text = "1812";
  EXPECT_EQ(ApplyFailingAt(), texts::kUserFieldEmpty);
  EXPECT_EQ(sheet_.pages.back(), Page::kSQLQuery);
  EXPECT_EQ(sheet_.controls.back(), 1000);
  pages_.sql_query.user_field = "username";
  EXPECT_EQ(ApplyFailingAt(), texts::kPassFieldEmpty);
  pages_.sql_query.pass_field = "password";
  EXPECT_EQ(ApplyFailingAt(), texts::kTableNameEmpty);
  EXPECT_EQ(sheet_.controls.back(), 1002);
  pages_.sql_query.table_name = "users";
  // Counted here so the two remaining failures can be shown to activate no page at all.
  const size_t activations = sheet_.pages.size();
  EXPECT_EQ(ApplyFailingAt(), texts::kConnectionStringEmpty);
  pages_.db_conn.connection_string = "x";
  EXPECT_EQ(ApplyFailingAt(), texts::kTimeoutNotPositive);
  EXPECT_EQ(sheet_.pages.size(), activations) << "the last two checks leave the sheet where it is";
  EXPECT_EQ(ReadFile(path_), "") << "nothing written while a check fails";
  EXPECT_EQ(boxes_.shown.back().caption, "") << "the application title";

  // With every check passing, the scripted No answers the restart question, so the file is written
  // but no stop or start is waited for.
  FillValidValues();
  boxes_.answers = {kIdNo};
  EXPECT_EQ(ApplyFailingAt(), "");
  EXPECT_EQ(boxes_.shown, (std::vector<ShownMessage>{{texts::kRestartQuestion, texts::kCaptionAttention, Buttons::kYesNo}}));
  EXPECT_TRUE(waits_.modes.empty()) << "the operator said no";
  // The installation's default settings were written in exactly this order.
  EXPECT_EQ(ReadFile(path_), ReadFile(tolmara::testing::StagePath("tolmara.ini")));
  // After the save the document and the pages agree again, so nothing counts as modified.
  EXPECT_FALSE(keys_.IsSettingsModified());
}

// Only a stored form that a save would write differently counts as modified. "CHAP" and "PAP"
// differ from the lower-case forms, and an unknown method falls back to index 0 and differs too. A
// lower-case secret loads the same value but would be rewritten. "01812" parses to the same port
// and is not counted.
TEST_F(SettingsKeysTest, StoredFormsThatASaveWouldRewriteCountAsModified) {
  const std::string base = "[Radius]\nPort = 1812\nShareSecret = A2B5B400916FAE2B7970\nAuthMethod = pap\n";
  const struct {
    const char* what;
    std::string replace, by;
    int auth_index;
    bool modified;
  } cases[] = {
      {"canonical pap", "", "", 0, false},
      {"CHAP", "AuthMethod = pap", "AuthMethod = CHAP", 1, true},
      {"chap", "AuthMethod = pap", "AuthMethod = chap", 1, false},
      {"PAP", "AuthMethod = pap", "AuthMethod = PAP", 0, true},
      {"mschap", "AuthMethod = pap", "AuthMethod = mschap", 0, true},
      {"lower-case secret", "A2B5B400916FAE2B7970", "a2e47ac033eb1f471098", 0, true},
      {"port with a leading zero", "Port = 1812", "Port = 01812", 0, false},
  };
  for (const auto& c : cases) {
    std::string text = base;
    // An empty replace keeps the base text as it is, which is the canonical case.
    if (!c.replace.empty()) text.replace(text.find(c.replace), c.replace.size(), c.by);
    // Document and pages are reset so that no value from the previous case carries into Open.
    document_ = CIniDocument();
    pages_ = SettingsPages();
    Open(text);
    EXPECT_EQ(pages_.radius.auth_method, c.auth_index) << c.what;
    EXPECT_EQ(pages_.radius.secret, "testing123") << c.what;
    EXPECT_EQ(keys_.SettingsDifferFromFile(), c.modified) << c.what;
  }
}

TEST_F(SettingsKeysTest, PortChecksComeFirstAndLeadingZerosSaveAsTheNumber) {
  Open("");
  FillValidValues();
  // Range failures cover zero, a value above 65535 and empty text. Format failures cover a letter,
  // a minus sign and a leading space.
  const std::pair<const char*, const char*> ports[] = {
      {"0", texts::kPortRange},   {"65536", texts::kPortRange}, {"", texts::kPortRange},
      {"18a2", texts::kPortFormat}, {"-1", texts::kPortFormat}, {" 1812", texts::kPortFormat},
  };
  for (const auto& [port, message] : ports) {
    pages_.radius.port_text = port;
    EXPECT_EQ(ApplyFailingAt(), message) << port;
  }
  // A leading zero passes both checks; the saved file holds the plain number 8080.
  pages_.radius.port_text = "08080";
  boxes_.answers = {kIdNo};
  EXPECT_EQ(ApplyFailingAt(), "");
  // A fresh document reads the file back, so the check sees what reached disk rather than the
  // fixture's document.
  CIniDocument saved;
  saved.SetPath(path_);
  ASSERT_TRUE(saved.Load());
  EXPECT_EQ(saved.GetString("Radius", "Port"), "8080");
}

// Only the port is valid here; the SQL and connection fields are still empty. The secret mismatch
// is still reported first and activates control 1011 on the Radius page.
TEST_F(SettingsKeysTest, SecretMismatchWinsOverBadSqlAndConnectionValues) {
  Open("");
  pages_.radius.port_text = "1812";
  pages_.radius.secret = "one";
  pages_.radius.confirm = "two";
  EXPECT_EQ(ApplyFailingAt(), texts::kSecretMismatch);
  EXPECT_EQ(sheet_.pages, std::vector<Page>{Page::kRadius});
  EXPECT_EQ(sheet_.controls, std::vector<int>{1011});
}

TEST_F(SettingsKeysTest, NothingChangedWritesAndAsksNothing) {
  Open(ReadFile(tolmara::testing::StagePath("tolmara.ini")));
  // Comparing inodes detects a save that puts a new file in place of the old one, even when the
  // text would be identical.
  struct stat before {};
  ::stat(path_.c_str(), &before);
  EXPECT_FALSE(keys_.IsSettingsModified());
  EXPECT_TRUE(keys_.ApplySettings());
  struct stat after {};
  ::stat(path_.c_str(), &after);
  EXPECT_EQ(before.st_ino, after.st_ino) << "the file was not replaced";
  EXPECT_TRUE(boxes_.shown.empty());
  EXPECT_FALSE(autostart_.GetAutoStartState());
}

TEST_F(SettingsKeysTest, OnlyAutostartChangedRewritesWithoutTheRestartQuestion) {
  const std::string defaults = ReadFile(tolmara::testing::StagePath("tolmara.ini"));
  // The leading comment line shows that a save touching only autostart leaves the file's text
  // unchanged, comments included.
  Open("; kept\n" + defaults);
  pages_.running.autostart = 1;
  EXPECT_TRUE(keys_.IsSettingsModified());
  EXPECT_TRUE(keys_.ApplySettings());
  EXPECT_TRUE(autostart_.GetAutoStartState());
  // No restart question is shown, because autostart alone leaves the daemon's settings as they
  // were.
  EXPECT_TRUE(boxes_.shown.empty());
  EXPECT_EQ(ReadFile(path_), "; kept\n" + defaults);
  EXPECT_FALSE(keys_.IsSettingsModified());
}

// The daemon's own settings and the client list are not the console's keys: a save keeps them, and keeps the file private.
TEST_F(SettingsKeysTest, ASaveKeepsUnknownSectionsAndKeysAndTheOwnerOnlyMode) {
  const std::string defaults = ReadFile(tolmara::testing::StagePath("tolmara.ini"));
  std::string text = defaults;
  // The insert lands right after "[Radius]\n" (9 characters), so these unknown keys share a
  // section with the console's own keys.
  text.insert(text.find("[Radius]\n") + 9, "RequireMessageAuthenticator = yes\nLogLevel = 7\n");
  text += "\n[Clients]\nlab = 10.0.0.0/8\nnas1 = 192.0.2.7\n";
  Open(text);
  ::chmod(path_.c_str(), 0600);
  pages_.radius.port_text = "1813";
  boxes_.answers = {kIdNo};
  ASSERT_TRUE(keys_.ApplySettings());
  const std::string saved = ReadFile(path_);
  EXPECT_NE(saved.find("Port = 1813\n"), std::string::npos) << saved;
  for (const char* kept : {"RequireMessageAuthenticator = yes\n", "LogLevel = 7\n", "[Clients]\nlab = 10.0.0.0/8\nnas1 = 192.0.2.7\n"})
    EXPECT_NE(saved.find(kept), std::string::npos) << kept << "\n" << saved;
  struct stat info {};
  ::stat(path_.c_str(), &info);
  // 07777 masks off the file-type bits, leaving the permission, setuid, setgid and sticky bits.
  EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST_F(SettingsKeysTest, RestartStopsThenStartsAndReportsATakenPort) {
  Open(ReadFile(tolmara::testing::StagePath("tolmara.ini")));
  pages_.radius.port_text = "1813";
  server_.running = true;
  EXPECT_TRUE(keys_.ApplySettings());
  // Mode 2 is waited for before mode 1: a stop, then a start.
  EXPECT_EQ(waits_.modes, (std::vector<int>{2, 1}));

  pages_.radius.port_text = "1814";
  // With the port taken, only the stop is waited for. A second message names port 1814 under the
  // error caption.
  server_.port_free = false;
  waits_.modes.clear();
  boxes_.shown.clear();
  EXPECT_TRUE(keys_.ApplySettings());
  EXPECT_EQ(waits_.modes, std::vector<int>{2});
  ASSERT_EQ(boxes_.shown.size(), 2u);
  EXPECT_EQ(boxes_.shown[1], (ShownMessage{"端口1814已被占用,Tolmara启动失败,请配置其它端口!", texts::kCaptionError,
                                           Buttons::kOk}));
}

TEST_F(SettingsKeysTest, AFileThatCannotBeReplacedStillOffersTheRestart) {
  Open(ReadFile(tolmara::testing::StagePath("tolmara.ini")));
  ::mkdir(dir_.File("occupied").c_str(), 0755);
  WriteFile(dir_.File("occupied/x"), "x");
  document_.SetPath(dir_.File("occupied"));
  pages_.radius.port_text = "1813";
  boxes_.answers = {kIdNo};
  EXPECT_TRUE(keys_.ApplySettings());
  // One message only, which the scripted No answers.
  EXPECT_EQ(boxes_.shown.size(), 1u);
  EXPECT_FALSE(keys_.IsSettingsModified()) << "the document holds the new values";
}

TEST_F(SettingsKeysTest, AWriteThatFailsEndsTheApplyWithItsTextAndKeepsTheFile) {
  const std::string defaults = ReadFile(tolmara::testing::StagePath("tolmara.ini"));
  Open(defaults);
  pages_.radius.port_text = "1813";
  // A file size limit below the file's size makes the write fail once the file is open.
  const pid_t child = ::fork();
  // Limits are lowered only in the child, so the parent keeps its normal file size limit. The
  // child reports through its exit status, because test failures inside the fork would not reach
  // the parent.
  if (child == 0) {
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
    // process.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{64, 64};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const bool applied = keys_.ApplySettings();
    const bool reported = boxes_.shown.size() == 1 && boxes_.shown[0].caption.empty() &&
                          boxes_.shown[0].text.find("cannot write " + path_) == 0;
    // _exit skips the destructors of the fixture copy that the child inherited from the parent.
    _exit(!applied && reported ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "one message with the error, no restart question";
  EXPECT_EQ(ReadFile(path_), defaults);
  // Counting the directory's entries with std::distance gives 1, which is the settings file alone.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 1) << "no temporary file left";
}

// The console writes exactly the table's rows that name it as a reader, in the
// table's order.
TEST(SettingsTableTest, TheConsoleWritesTheTablesConsoleRowsInItsOrder) {
  // Rows are gathered in table order, and the vector comparison checks that order as well as the
  // keys.
  std::vector<std::pair<std::string, std::string>> rows;
  for (const settings::SettingRow& row : settings::Settings())
    if (row.readers & settings::kConsoleReads) rows.emplace_back(row.section, row.key);
  EXPECT_EQ(ConsoleSettingKeys(), rows);
}

// The shipped tolmara.ini holds the table's defaults: each key it has, with the
// default as its value, and every key a save writes always (those of the daemon's
// own pages are written only when changed).
TEST(SettingsTableTest, TheShippedSettingsHoldTheTablesDefaults) {
  std::istringstream shipped(ReadFile(testing::StagePath("tolmara.ini")));
  std::string section;
  std::set<std::pair<std::string, std::string>> held;
  for (std::string line; std::getline(shipped, line);) {
    if (line.empty()) continue;
    // A header's section name is the text between '[' and the first ']'.
    if (line.front() == '[') {
      section = line.substr(1, line.find(']') - 1);
      continue;
    }
    // Each other line must be key, " = ", value, the form a save writes; any other line fails the
    // test at once.
    const size_t equals = line.find(" = ");
    ASSERT_NE(equals, std::string::npos) << line;
    const std::string key = line.substr(0, equals), value = line.substr(equals + 3);
    const settings::SettingRow* row = settings::FindSetting(section, key);
    ASSERT_NE(row, nullptr) << section << "/" << key << " is in no row of the table";
    EXPECT_EQ(value, row->default_text) << section << "/" << key;
    held.emplace(section, key);
  }
  for (const auto& [section, key] : ConsoleSettingKeys()) {
    if (settings::SettingOf(section, key).page < settings::ConsolePage::kAdvanced) {  // not the daemon's own
      EXPECT_TRUE(held.count({section, key})) << section << "/" << key;
    }
  }
}

}  // namespace
}  // namespace tolmara::console
