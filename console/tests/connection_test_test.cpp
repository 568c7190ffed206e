// The connection test's rules against real SQLite files and a factory that fails.
#include <gtest/gtest.h>

#include "console/connection_test.h"
#include "console/console_texts.h"
#include "console/db_templates.h"
#include "testsupport/test_support.h"

namespace tolmara::console {
namespace {

using tolmara::testing::TempDir;

// Both creations throw, so the test sees how RunConnectionTest reports a connection object that
// cannot be made.
class FailingFactory : public ado::ObjectFactory {
 public:
  std::unique_ptr<ado::Connection> CreateConnection(const std::string&) override {
    throw ado::ComError(ado::REGDB_E_CLASSNOTREG);
  }
  std::unique_ptr<ado::Recordset> CreateRecordset(const std::string&) override {
    throw ado::ComError(ado::REGDB_E_CLASSNOTREG);
  }
};

// The empty connection string is checked first, which is why the all-empty case gets that message
// rather than the timeout one. A timeout of "0", "" or "abc" is refused, while "9999" with no
// provider passes: there is no upper bound, and the provider is not checked at this stage.
TEST(ConnectionTestTest, EmptyStringAndTimeOutsBelowOneAreRefusedBeforeAnythingOpens) {
  struct Case {
    DbConnPageValues values;
    std::optional<TestMessage> refusal;
  };
  const Case cases[] = {
      {{"SQLite3", "", "5", ""}, TestMessage{texts::kConnectionStringEmpty, ""}},
      {{"", "", "", ""}, TestMessage{texts::kConnectionStringEmpty, ""}},
      {{"SQLite3", "Database=x", "0", ""}, TestMessage{texts::kTimeoutNotPositive, ""}},
      {{"SQLite3", "Database=x", "", ""}, TestMessage{texts::kTimeoutNotPositive, ""}},
      {{"SQLite3", "Database=x", "abc", ""}, TestMessage{texts::kTimeoutNotPositive, ""}},
      {{"SQLite3", "Database=x", "1", ""}, std::nullopt},
      {{"", "Database=x", "9999", ""}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(RefuseConnectionTest(c.values), c.refusal) << c.values.timeout_text;
}

TEST(ConnectionTestTest, AFactoryThatCannotCreateTheConnectionIsReported) {
  FailingFactory factory;
  EXPECT_EQ(RunConnectionTest({"SQLite3", "Database=x", "5", ""}, factory),
            (TestMessage{texts::kConnectionCreateFailed, texts::kCaptionTest}));
}

// One real database is created. The cases open it directly and through a DRIVER prefix with an
// empty provider, then try a missing file, an unknown driver, quotes and braces, a 3000-character
// path, and control characters.
TEST(ConnectionTestTest, RealSqliteFilesOpenAndHostileValuesFailCleanly) {
  TempDir dir;
  const std::string database = dir.File("users.db");
  tolmara::testing::CreateSqliteDatabase(database, "create table users(username text);");
  struct Case {
    DbConnPageValues values;
    bool opens;
  };
  const Case cases[] = {
      {{"SQLite3", tolmara::testing::SqliteConnectionString(database), "5", ""}, true},
      {{"", "DRIVER={SQLite3};" + tolmara::testing::SqliteConnectionString(database), "5", ""}, true},
      {{"SQLite3", tolmara::testing::SqliteConnectionString(dir.File("missing.db")), "5", ""}, false},
      {{"No Such Driver", "Database=x", "5", ""}, false},
      {{"SQLite3}", "Database=" + dir.File("q'\"{};x.db") + ";NoCreat=1", "5", ""}, false},
      {{"SQLite3", std::string("Database=") + std::string(3000, 'x') + ";NoCreat=1", "5", ""}, false},
      {{std::string(500, '}'), "\x01\x02\x7f;;;===", "5", ""}, false},
  };
  for (const Case& c : cases) {
    // A fresh ODBC factory is made for each case.
    const TestMessage result = RunConnectionTest(c.values, ado::OdbcObjectFactory());
    const std::string context = c.values.provider + " " + c.values.connection_string;
    EXPECT_EQ(result.caption, texts::kCaptionTest) << context;
    if (c.opens) {
      EXPECT_EQ(result, (TestMessage{texts::kConnectionTestSucceeded, texts::kCaptionTest, Icon::kInformation}))
          << context;
      continue;
    }
    // The failure's own text first, then the driver's reason, on a warning.
    const std::string head = std::string(texts::kConnectionTestFailed) + "\n\n";
    EXPECT_EQ(result.text.rfind(head, 0), 0u) << context << ": " << result.text;
    EXPECT_GT(result.text.size(), head.size() + 5) << context << ": a reason follows";
    EXPECT_EQ(result.icon, Icon::kWarning) << context;
    // After the head, only newlines and bytes from 0x20 up other than 0x7f may appear. The
    // unsigned cast lets UTF-8 bytes above 0x7f pass.
    for (char c : result.text.substr(head.size())) {
      EXPECT_TRUE(c == '\n' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f)) << context;
    }
    // The reason is limited to 1000 characters beyond the head.
    EXPECT_LE(result.text.size(), head.size() + 1000) << context;
  }
  const TestMessage missing =
      RunConnectionTest({"SQLite3", tolmara::testing::SqliteConnectionString(dir.File("missing.db")), "5", ""},
                        ado::OdbcObjectFactory());
  // The driver's own tag appears in the reason. The failed open must not create the missing file.
  EXPECT_NE(missing.text.find("[SQLite]"), std::string::npos) << "the driver's own words: " << missing.text;
  EXPECT_FALSE(tolmara::testing::FileExists(dir.File("missing.db")));
}

// The shipped examples, with nothing behind their placeholders, fail as a test
// should: with the message, not with a crash.
TEST(ConnectionTestTest, ShippedTemplatesWithoutTheirDatabasesFailCleanly) {
  // These four sections are the shipped template names, and the staged AdoCfgTemp.ini provides
  // them.
  for (const char* section : {"Access 2000", "Access 97", "DSN", "MySQL"}) {
    const auto chosen = LoadDbTemplate(tolmara::testing::StagePath("AdoCfgTemp.ini"), section);
    ASSERT_TRUE(chosen);
    // The section name goes in as the chosen template, and the timeout is two seconds.
    const DbConnPageValues values{chosen->provider, chosen->connection_string, "2", section};
    const TestMessage result = RunConnectionTest(values, ado::OdbcObjectFactory());
    EXPECT_EQ(result.text.rfind(std::string(texts::kConnectionTestFailed) + "\n\n", 0), 0u) << section;
    EXPECT_EQ(result.icon, Icon::kWarning) << section;
  }
}

}  // namespace
}  // namespace tolmara::console
