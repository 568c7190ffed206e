/*
 * Unit tests for the module's pieces that need no database. They cover init failing when the
 * object factory refuses, timeout parsing, quote escaping, connection-string redaction, and
 * agreement between the keys the module reads and the shared settings table.
 */
#include <gtest/gtest.h>
#include "testsupport/settings_table_check.h"

#include <sys/stat.h>

#include "authmod/last_error.h"
#include "authmod/lookups.h"
#include "authmod/module_instance.h"
#include "authmod/module_settings.h"
#include "runtime/vantrel.h"
#include "testsupport/test_support.h"

namespace tolmara::authmod {
namespace {

using tolmara::testing::TempDir;

// Every object creation throws, so prepare_connection can never succeed.
class RefusingFactory : public ado::ObjectFactory {
 public:
  std::unique_ptr<ado::Connection> CreateConnection(const std::string&) override { throw ado::ComError(ado::E_FAIL); }
  std::unique_ptr<ado::Recordset> CreateRecordset(const std::string&) override { throw ado::ComError(ado::E_FAIL); }
};

TEST(ModuleCoreTest, InitFailsCleanlyWhenTheConnectionObjectCannotBeCreated) {
  TempDir dir;
  ::mkdir(dir.File("log").c_str(), 0755);
  txtlog_init("test", dir.File("log").c_str());
  txtlog_everyday(0);
  // A settings file that does not exist leaves every entry empty.
  config_set_path(dir.File("absent.ini").c_str());
  RefusingFactory factory;
  EXPECT_EQ(CreateModuleInstance(factory), nullptr);
  EXPECT_STREQ(last_error(), "init ado object failed!");
  const std::string log = tolmara::testing::ReadFile(dir.File("log/test.log"));
  // The failure is logged under the db tag, and the success line never appears.
  EXPECT_NE(log.find("[ERR] [test] [db] ADODB.Connection create fail"), std::string::npos) << log;
  EXPECT_EQ(log.find("init ok"), std::string::npos);
}

TEST(ModuleCoreTest, TimeoutReadsLikeAtoiWithAdosDefaultWhenMissing) {
  // The cases trace atoi: a leading space is skipped, trailing letters are cut, a sign is kept,
  // and only the empty text takes the default of 15.
  const std::pair<const char*, int> cases[] = {{"30", 30}, {"abc", 0}, {" 12s", 12}, {"-3", -3}, {"", 15}};
  for (const auto& [text, seconds] : cases) {
    ModuleSettings settings;
    settings.connection_timeout_text = text;
    EXPECT_EQ(settings.ConnectionTimeout(), seconds) << text;
  }
}

TEST(ModuleCoreTest, EscapingDoublesEveryQuoteOnce) {
  const std::pair<const char*, const char*> cases[] = {
      {"o'brien", "o''brien"}, {"''", "''''"}, {"'", "''"}, {"a\\b%;", "a\\b%;"}, {"", ""}};
  for (const auto& [user, escaped] : cases) EXPECT_EQ(EscapeQuotes(user), escaped) << user;
}

TEST(ModuleCoreTest, TheLoggedConnectionStringHidesPasswords) {
  // The key match ignores case and surrounding spaces but must be the whole key. A braced value
  // runs to its closing brace, with }} as an escaped brace; an unclosed brace hides everything
  // after it, and a key without = is kept.
  const std::pair<const char*, const char*> cases[] = {
      {"Database=users.db;NoCreat=1", "Database=users.db;NoCreat=1"},
      {"Server=db;UID=ops;PWD=hunter2", "Server=db;UID=ops;PWD=***"},
      {"Server=db;password=hunter2;Port=5432", "Server=db;password=***;Port=5432"},
      {" Pwd =hunter2", " Pwd =***"},
      {"PWD={a;b}}c};Database=x", "PWD=***;Database=x"},
      {"PWD={never closed;Database=x", "PWD=***"},
      {"DSN=x;;PWD=;", "DSN=x;;PWD=***;"},
      {"PasswordHint=kept;NoEquals;PWD", "PasswordHint=kept;NoEquals;PWD"},
      {"", ""},
  };
  for (const auto& [connection, shown] : cases) EXPECT_EQ(RedactedConnectionString(connection), shown) << connection;
}

// The module reads exactly the table's rows that name it as a reader.
TEST(ModuleCoreTest, EveryKeyTheModuleReadsIsARowOfTheSettingsTable) {
  tolmara::testing::ExpectReadsAreTheTablesRows(ModuleSettingKeys(), settings::kModuleReads);
}

}  // namespace
}  // namespace tolmara::authmod
