#include "module_fixture.h"

namespace tolmara::authmod {
namespace {

class LookupsTest : public ModuleTest {
 protected:
  void SetUp() override { ASSERT_NE(Init(), nullptr) << LastError(); }
};

TEST_F(LookupsTest, UserWithEveryColumnSet) {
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

TEST_F(LookupsTest, NullValuesFollowEachLookupsRule) {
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

TEST_F(LookupsTest, UnknownUserFailsWithTheNoCurrentRecordText) {
  EXPECT_EQ(Lookup(module_->get_pass, "nobody").result, -1);
  EXPECT_TRUE(Logged("[ERR] [test] [db] recordset open fail - Unknown error 0x800A0BCD"));
  EXPECT_EQ(module_->auth(handle_, "nobody", ""), -1);
  EXPECT_EQ(LastError(), "get_pass function error");
}

TEST_F(LookupsTest, EmptyColumnSettingGivesTheDatabasesSyntaxError) {
  UseSettings(Settings("", "UserField = username\nPassField = password\nTableName = users\n"));
  ASSERT_NE(Init(), nullptr);
  EXPECT_EQ(Lookup(module_->get_class, "alice").result, -1);
  EXPECT_TRUE(Logged("[DEBUG] [test] [db] classinfo sql - select  from users where username='alice'"));
  EXPECT_TRUE(Logged("[ERR] [test] [db] recordset open fail - IDispatch error #3092"));
  EXPECT_TRUE(Logged("[ERR] [test] [db] recordset close fail - Unknown error 0x800A0E78"));
}

TEST_F(LookupsTest, CopiesAreCutLikeStrncpyAndReportTheFullLength) {
  std::string buffer(9, '\0');
  buffer[7] = '\0';
  EXPECT_EQ(module_->get_pass(handle_, "twelvebytes", buffer.data(), 8), 12);
  EXPECT_EQ(buffer.substr(0, 7), "1234567");
  EXPECT_EQ(buffer[7], '\0') << "byte size - 1 is never written";
  EXPECT_EQ(Lookup(module_->get_pass, "twelvebytes", 1).result, 12);
}

TEST_F(LookupsTest, PasswordsMatchByteForByte) {
  const std::pair<const char*, int> attempts[] = {
      {"Secret-Pass1", 0}, {"secret-pass1", -1}, {"Secret-Pass1 ", -1}, {"Secret-Pass", -1}, {"", -1}};
  for (const auto& [password, result] : attempts) EXPECT_EQ(module_->auth(handle_, "alice", password), result) << password;
}

TEST_F(LookupsTest, OneAuthCallLogsItsStatement) {
  const size_t before = LogLines().size();
  EXPECT_EQ(module_->auth(handle_, "o'brien", "shamrock"), 0);
  const auto lines = LogLines();
  EXPECT_EQ(std::vector<std::string>(lines.begin() + before, lines.end()),
            std::vector<std::string>{"[DEBUG] [test] [db] pass sql - select password from users where username='o''brien'"});
}

TEST_F(LookupsTest, HostileNamesCannotChangeWhatIsSelected) {
  tolmara::testing::CreateSqliteDatabase(database_, "insert into users values ('x'' or ''1''=''1', 'p1', NULL, NULL, NULL, NULL, NULL, NULL);"
                                                    "insert into users values ('a\\b;--%', 'p2', NULL, NULL, NULL, NULL, NULL, NULL);");
  const struct {
    const char* user;
    int result;
    const char* password;
  } cases[] = {
      {"''", 10, "two quotes"},
      {"x' or '1'='1", 2, "p1"},
      {"a\\b;--%", 2, "p2"},
      {"' or '1'='1", -1, ""},
      {"alice'--", -1, ""},
      {"alice';drop table users;--", -1, ""},
      {"' union select password from users where username='alice", -1, ""},
      {"alice\\", -1, ""},
      {"%", -1, ""},
  };
  for (const auto& c : cases) {
    const Looked got = Lookup(module_->get_pass, c.user);
    EXPECT_EQ(got.result, c.result) << c.user;
    EXPECT_EQ(got.text, c.password) << c.user;
  }
  EXPECT_TRUE(Logged("[DEBUG] [test] [db] pass sql - select password from users where username=''''''"));
  EXPECT_EQ(Lookup(module_->get_pass, "alice").text, "Secret-Pass1") << "the table survived";
}

TEST_F(LookupsTest, StatementsLongerThan511CharactersAreRefusedNotCut) {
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
