#include "module_fixture.h"

namespace tolmara::authmod {
namespace {

// Every case runs on SQLite, MariaDB and PostgreSQL; where the databases differ
// in what the module returns, the case says so and why.
class LookupsTest : public DatabaseModuleTest {
 protected:
  void SetUp() override {
    DatabaseModuleTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_NE(Init(), nullptr) << LastError();
  }
};
TOLMARA_ON_EVERY_DATABASE(LookupsTest);

TEST_P(LookupsTest, UserWithEveryColumnSet) {
  const struct {
    mod_lookup lookup;
    int result;
    const char* text;
    const char* log_label;
    const char* column;
  } cases[] = {
      {module_->get_pass, 12, "Secret-Pass1", "pass sql - ", "password"},
      {module_->get_class, 5, "staff", "classinfo sql - ", "class"},
      {module_->get_reply, 11, "Your token?", "reply sql - ", "reply"},
      {module_->get_challenge, 6, "c-4711", "challenge sql - ", "challenge"},
      {module_->get_mobile, 11, "13800138000", "Mobile sql - ", "mobile"},
      {module_->get_ipaddr, 8, "10.1.2.3", "IPAddr sql - ", "ipaddr"},
      {module_->get_ipmask, 13, "255.255.255.0", "IPMask sql - ", "ipmask"},
  };
  for (const auto& c : cases) {
    const Looked got = Lookup(c.lookup, "alice");
    EXPECT_EQ(got.result, c.result) << c.text;
    EXPECT_EQ(got.text, c.text);
    EXPECT_TRUE(Logged(std::string("[DEBUG] [test] [db] ") + c.log_label + "select " + c.column +
                       " from users where username='alice'"))
        << c.log_label;
  }
}

TEST_P(LookupsTest, NullValuesFollowEachLookupsRule) {
  EXPECT_EQ(Lookup(module_->get_pass, "nullman").result, 0) << "a NULL password is empty";
  EXPECT_EQ(module_->auth(handle_, "nullman", ""), 0);
  EXPECT_EQ(module_->auth(handle_, "nullman", "x"), -1);
  EXPECT_EQ(LastError(), "password dismatch");
  EXPECT_EQ(Lookup(module_->get_challenge, "nullman").result, 0) << "a NULL challenge is empty";

  const std::string before = LastError();
  for (mod_lookup lookup : {module_->get_class, module_->get_reply, module_->get_mobile, module_->get_ipaddr,
                            module_->get_ipmask})
    EXPECT_EQ(Lookup(lookup, "nullman").result, -1);
  EXPECT_EQ(LastError(), before) << "a failed statement leaves the last error";
  EXPECT_TRUE(Logged("[ERR] [test] [db] recordset open fail - Type mismatch."));
}

TEST_P(LookupsTest, UnknownUserFailsWithTheNoCurrentRecordText) {
  EXPECT_EQ(Lookup(module_->get_pass, "nobody").result, -1);
  // Anyone on the network can ask for an unknown user: a trace, never an error line.
  EXPECT_TRUE(Logged("[DEBUG] [test] [db] recordset open fail - Unknown error 0x800A0BCD"));
  EXPECT_FALSE(Logged("[ERR]"));
  EXPECT_EQ(module_->auth(handle_, "nobody", ""), -1);
  EXPECT_EQ(LastError(), "get_pass function error");
}

TEST_P(LookupsTest, EmptyColumnSettingGivesTheDatabasesSyntaxError) {
  UseSettings(Settings("", "UserField = username\nPassField = password\nTableName = users\n"));
  ASSERT_NE(Init(), nullptr);
  EXPECT_EQ(Lookup(module_->get_class, "alice").result, -1);
  EXPECT_TRUE(Logged("[DEBUG] [test] [db] classinfo sql - select  from users where username='alice'"));
  if (GetParam() == Backend::kPostgreSql) {
    // PostgreSQL takes an empty select list: the row has no column to read, which
    // the layer reports like no row at all, a trace since unknown users do the same.
    EXPECT_TRUE(Logged("[DEBUG] [test] [db] recordset open fail - Unknown error 0x800A0BCD"));
    return;
  }
  EXPECT_TRUE(Logged("[ERR] [test] [db] recordset open fail - IDispatch error #3092"));
  EXPECT_TRUE(Logged("[ERR] [test] [db] recordset close fail - Unknown error 0x800A0E78"));
}

TEST_P(LookupsTest, CopiesAreCutLikeStrncpyAndReportTheFullLength) {
  std::string buffer(9, '\0');
  buffer[7] = '\0';
  EXPECT_EQ(module_->get_pass(handle_, "twelvebytes", buffer.data(), 8), 12);
  EXPECT_EQ(buffer.substr(0, 7), "1234567");
  EXPECT_EQ(buffer[7], '\0') << "byte size - 1 is never written";
  EXPECT_EQ(Lookup(module_->get_pass, "twelvebytes", 1).result, 12);
}

TEST_P(LookupsTest, PasswordsMatchByteForByte) {
  const std::pair<const char*, int> attempts[] = {
      {"Secret-Pass1", 0}, {"secret-pass1", -1}, {"Secret-Pass1 ", -1}, {"Secret-Pass", -1}, {"", -1}};
  for (const auto& [password, result] : attempts) EXPECT_EQ(module_->auth(handle_, "alice", password), result) << password;
}

TEST_P(LookupsTest, OneAuthCallLogsItsStatement) {
  const size_t before = LogLines().size();
  EXPECT_EQ(module_->auth(handle_, "o'brien", "shamrock"), 0);
  const auto lines = LogLines();
  EXPECT_EQ(std::vector<std::string>(lines.begin() + before, lines.end()),
            std::vector<std::string>{"[DEBUG] [test] [db] pass sql - select password from users where username='o''brien'"});
}

// What a name finds on each database: a result and the text written.
struct Found {
  int result;
  const char* text;
};
constexpr Found kNoRow{-1, ""};

TEST_P(LookupsTest, HostileNamesCannotChangeWhatIsSelected) {
  Execute("insert into users values ('x'' or ''1''=''1', 'p1', NULL, NULL, NULL, NULL, NULL, NULL);"
          "insert into users values ('a\\b;--%', 'p2', NULL, NULL, NULL, NULL, NULL, NULL);"
          "insert into users values ('\xe5\xbc\xa0\xe4\xbc\x9f', 'p3', NULL, NULL, NULL, NULL, NULL, NULL);"
          "insert into users values ('\xc3\xa9t\xc3\xa9', 'p4', NULL, NULL, NULL, NULL, NULL, NULL);"
          "insert into users values ('\\', 'p5', NULL, NULL, NULL, NULL, NULL, NULL);");
  const Found alice{12, "Secret-Pass1"};
  const std::string long_name(400, 'n');
  const struct {
    std::string user;
    Found sqlite, mariadb, postgresql;
  } cases[] = {
      {"''", {10, "two quotes"}, {10, "two quotes"}, {10, "two quotes"}},
      {"x' or '1'='1", {2, "p1"}, {2, "p1"}, {2, "p1"}},
      {"a\\b;--%", {2, "p2"}, {2, "p2"}, {2, "p2"}},
      {"\xe5\xbc\xa0\xe4\xbc\x9f", {2, "p3"}, {2, "p3"}, {2, "p3"}},  // UTF-8 Chinese
      {"\\", {2, "p5"}, {2, "p5"}, {2, "p5"}},
      {"' or '1'='1", kNoRow, kNoRow, kNoRow},
      {"alice'--", kNoRow, kNoRow, kNoRow},
      {"alice' -- ", kNoRow, kNoRow, kNoRow},
      {"alice' #", kNoRow, kNoRow, kNoRow},
      {"alice'/*", kNoRow, kNoRow, kNoRow},
      {"alice';drop table users;--", kNoRow, kNoRow, kNoRow},
      {"' union select password from users where username='alice", kNoRow, kNoRow, kNoRow},
      {"\\' or 1=1 -- ", kNoRow, kNoRow, kNoRow},
      {"\\' union select char(120) -- ", kNoRow, kNoRow, kNoRow},
      {"\\\\' or 1=1 -- ", kNoRow, kNoRow, kNoRow},
      {"\\' or 1=1 #", kNoRow, kNoRow, kNoRow},
      {"alice\\", kNoRow, kNoRow, kNoRow},
      {"%", kNoRow, kNoRow, kNoRow},
      {"alice%", kNoRow, kNoRow, kNoRow},
      {long_name, kNoRow, kNoRow, kNoRow},
      // Latin-1 bytes of the stored UTF-8 name: no row, and on PostgreSQL an error,
      // since it refuses a byte sequence that is not UTF-8 (the log shows which).
      {"\xe9t\xe9", kNoRow, kNoRow, kNoRow},
      // MariaDB's default collation ignores letter case and trailing blanks, so
      // these names find the row alice (a binary collation on the column avoids it).
      {"ALICE", kNoRow, alice, kNoRow},
      {"alice ", kNoRow, alice, kNoRow},
  };
  for (const auto& c : cases) {
    const Found& expected =
        GetParam() == Backend::kSqlite ? c.sqlite : GetParam() == Backend::kMariaDb ? c.mariadb : c.postgresql;
    const Looked got = Lookup(module_->get_pass, c.user.c_str());
    EXPECT_EQ(got.result, expected.result) << c.user;
    EXPECT_EQ(got.text, expected.text) << c.user;
    EXPECT_EQ(module_->auth(handle_, c.user.c_str(), "x"), -1) << c.user;
  }
  EXPECT_TRUE(Logged("[DEBUG] [test] [db] pass sql - select password from users where username=''''''"));
  EXPECT_TRUE(Logged("[DEBUG] [test] [db] pass sql - select password from users where username='\\x5c'' or 1=1 -- '"));
  EXPECT_EQ(Logged("[ERR] [test] [db] recordset open fail - IDispatch error #3092"), GetParam() == Backend::kPostgreSql)
      << "only PostgreSQL refuses a statement here: the one with the Latin-1 name";
  EXPECT_EQ(Lookup(module_->get_pass, "alice").text, "Secret-Pass1") << "the table survived";
}

TEST_P(LookupsTest, ABinaryCollationMatchesTheNameExactlyOnMariaDb) {
  if (GetParam() != Backend::kMariaDb) GTEST_SKIP() << "only MariaDB folds case and blanks by default";
  Execute("alter table users modify username varchar(255) collate utf8mb4_nopad_bin;");
  EXPECT_EQ(Lookup(module_->get_pass, "ALICE").result, -1);
  EXPECT_EQ(Lookup(module_->get_pass, "alice ").result, -1);
  EXPECT_EQ(Lookup(module_->get_pass, "alice").text, "Secret-Pass1");
}

TEST_P(LookupsTest, BackslashEscapesOnPostgreSqlChangeNothingEitherWay) {
  if (GetParam() != Backend::kPostgreSql) GTEST_SKIP() << "a PostgreSQL connection setting";
  // With standard_conforming_strings off a backslash escapes a quote; the driver
  // binds on the server, or (UseServerSidePrepare=0) quotes for the server's setting.
  for (const char* prepare : {"1", "0"}) {
    std::string settings = Settings();
    const std::string connection = server_->ConnectionString();
    settings.replace(settings.find(connection), connection.size(),
                     connection + ";UseServerSidePrepare=" + prepare +
                         ";ConnSettings=set standard_conforming_strings to off");
    UseSettings(settings);
    ASSERT_NE(Init(), nullptr);
    for (const char* user : {"\\' or 1=1 -- ", "\\' union select char(120) -- ", "\\\\' or 1=1 -- ", "alice\\"})
      EXPECT_EQ(Lookup(module_->get_pass, user).result, -1) << user << " UseServerSidePrepare=" << prepare;
    EXPECT_EQ(Lookup(module_->get_pass, "o'brien").text, "shamrock");
    EXPECT_EQ(Lookup(module_->get_pass, "alice").text, "Secret-Pass1");
  }
}

TEST_P(LookupsTest, DatabaseDownAtOneCallIsUsedAgainAtTheNextWithoutARestart) {
  // A kept SQLite connection keeps a moved file open, so SQLite's file goes
  // away before its first use; a server goes down with a kept connection.
  if (server_ != nullptr) {
    EXPECT_EQ(Lookup(module_->get_pass, "alice").text, "Secret-Pass1");
  }
  TakeDatabaseDown();
  ASSERT_NE(Init(), nullptr) << "init opens no connection";
  EXPECT_EQ(Lookup(module_->get_pass, "alice").result, -1);
  EXPECT_EQ(module_->auth(handle_, "alice", "Secret-Pass1"), -1);
  EXPECT_TRUE(Logged("[ERR] [test] [db] db open fail"));
  EXPECT_EQ(Lookup(module_->get_class, "alice").result, -1);
  EXPECT_EQ(LastError(), "db connect fail");
  BringDatabaseUp();
  if (server_ != nullptr) {
    ASSERT_EQ(server_->unavailable(), "");
  }
  for (const std::string& line : LogLines())
    EXPECT_EQ(line.rfind("[", 0), 0u) << "the driver's line breaks stay out of the log: " << line;
  // While the database is known down, lookups fail at once and one a second tries it.
  EXPECT_TRUE(tolmara::testing::WaitUntil(
      [&] { return Lookup(module_->get_pass, "alice").text == "Secret-Pass1"; }, std::chrono::seconds(5)));
  EXPECT_EQ(module_->auth(handle_, "alice", "Secret-Pass1"), 0) << LastError();
  const std::vector<std::string> lines = LogLines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.rfind("[INFO] [test] [db] database ", 0) == 0 && line.find(" answers again") != std::string::npos;
  })) << "one line when it is back";
}

TEST_P(LookupsTest, ARestartOfTheServerBetweenCallsCostsNoAnswer) {
  if (server_ == nullptr) GTEST_SKIP() << "SQLite has no server";
  EXPECT_EQ(module_->auth(handle_, "alice", "Secret-Pass1"), 0) << "a kept connection exists";
  TakeDatabaseDown();
  BringDatabaseUp();
  ASSERT_EQ(server_->unavailable(), "");
  EXPECT_EQ(module_->auth(handle_, "alice", "Secret-Pass1"), 0) << "the kept connection died with the server";
  EXPECT_EQ(Lookup(module_->get_class, "alice").text, "staff");
  EXPECT_FALSE(Logged("[ERR] [test] [db] db open fail"));
}

// A value that a NUL-terminated text cannot carry whole is refused, not cut:
// a code "4711\0x" would be matched by "4711", an address "10.0.0.1\0junk" read
// as 10.0.0.1. The log names the user and the column. PostgreSQL keeps no NUL
// in a text; SQLite's driver cuts a text at its NUL before the module sees it.
TEST_P(LookupsTest, ValuesWithANulAndBinaryColumnsAreRefusedNotCut) {
  const struct {
    Backend backend;
    const char* blob_type;
    const char* nul_text;  // '4711', a NUL and 'x'; null where the text is cut or cannot be
    const char* bytes;
  } kinds[] = {
      {Backend::kSqlite, "blob", nullptr, "X'00ff0a41'"},
      {Backend::kMariaDb, "blob", "concat('4711', char(0 using utf8mb4), 'x')", "X'00ff0a41'"},
      {Backend::kPostgreSql, "bytea", nullptr, "'\\x00ff0a41'::bytea"},
  };
  for (const auto& kind : kinds) {
    if (kind.backend != GetParam()) continue;
    Execute(std::string("alter table users add column photo ") + kind.blob_type + ";" +
            "insert into users (username, password, challenge, photo) values ('nul', 'pw', " +
            (kind.nul_text ? kind.nul_text : "'4711'") + ", " + kind.bytes + ");");
    UseSettings(Settings({}, "UserField = username\nPassField = password\nClassField = photo\nReplyField = reply\n"
                             "ChallengeField = challenge\nMobileField = mobile\nIPAddrField = ipaddr\n"
                             "IPMaskField = ipmask\nTableName = users\n"));
    ASSERT_NE(Init(), nullptr) << LastError();
    EXPECT_EQ(Lookup(module_->get_class, "nul").result, -1);
    EXPECT_TRUE(Logged("[ERR] [test] [db] value refused - column photo of user 'nul' holds binary data"));
    if (kind.nul_text != nullptr) {
      EXPECT_EQ(Lookup(module_->get_challenge, "nul").result, -1);
      EXPECT_TRUE(Logged("[ERR] [test] [db] value refused - column challenge of user 'nul' holds a NUL"));
    }
    EXPECT_EQ(Lookup(module_->get_pass, "nul").text, "pw") << "the same row's plain texts still serve";
  }
}

TEST_P(LookupsTest, StatementsLongerThan511CharactersAreRefusedNotCut) {
  const std::string prefix = "select password from users where username=''";
  const std::string fits(511 - prefix.size(), 'n');
  EXPECT_EQ(Lookup(module_->get_pass, fits.c_str()).result, -1);
  EXPECT_TRUE(Logged("[DEBUG] [test] [db] pass sql - " + prefix.substr(0, prefix.size() - 1) + fits + "'"));
  const std::string too_long = fits + "n";
  EXPECT_EQ(Lookup(module_->get_pass, too_long.c_str()).result, -1);
  EXPECT_TRUE(Logged("[ERR] [test] [db] sql too long - 512 characters, at most 511"));
  const std::string quotes(300, '\'');  // doubled, they no longer fit
  EXPECT_EQ(module_->auth(handle_, quotes.c_str(), ""), -1);
  EXPECT_EQ(LastError(), "get_pass function error");
}

}  // namespace
}  // namespace tolmara::authmod
