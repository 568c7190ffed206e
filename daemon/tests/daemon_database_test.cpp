// The staged daemon answering radclient against the demo users in the private
// MariaDB and PostgreSQL servers, as it answers on SQLite.
#include <gtest/gtest.h>
#include <glob.h>

#include "daemon/tests/radclient.h"
#include "daemon/tests/staged_daemon.h"
#include "platform/port_probe.h"
#include "testsupport/database_servers.h"
#include "testsupport/test_support.h"

namespace tolmara::daemon {
namespace {

using tolmara::testing::DatabaseServer;
using tolmara::testing::Installation;
using tolmara::testing::Process;
using tolmara::testing::ReadFile;
using tolmara::testing::ScopedEnv;
using tolmara::testing::WaitUntil;
using namespace std::chrono_literals;

enum class Backend { kSqlite, kMariaDb, kPostgreSql };

std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::kSqlite ? "SQLite" : info.param == Backend::kMariaDb ? "MariaDB" : "PostgreSQL";
}

class DaemonDatabaseTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (::system("command -v radclient >/dev/null") != 0) GTEST_SKIP() << "radclient is not installed";
    if (GetParam() == Backend::kMariaDb) server_ = &tolmara::testing::SharedMariaDb();
    if (GetParam() == Backend::kPostgreSql) server_ = &tolmara::testing::SharedPostgreSql();
    if (server_ == nullptr) return;
    TOLMARA_REQUIRE_SERVER(*server_);
    server_->Execute("drop table if exists users;\n" + ReadFile(TOLMARA_DEMO_USERS_SQL));
  }

  // A daemon on this test's database with SETTINGS changed from the defaults.
  std::unique_ptr<StagedDaemon> StartDaemon(const std::vector<std::pair<std::string, std::string>>& settings = {},
                                            const std::string& connection_extra = {}) {
    auto daemon = std::make_unique<StagedDaemon>();
    if (server_ != nullptr) daemon->UseServer(*server_, connection_extra);
    for (const auto& [from, to] : settings) daemon->Configure(from, to);
    EXPECT_TRUE(daemon->Start());
    return daemon;
  }

  DatabaseServer* server_ = nullptr;  // null for SQLite
};
INSTANTIATE_TEST_SUITE_P(Databases, DaemonDatabaseTest,
                         ::testing::Values(Backend::kSqlite, Backend::kMariaDb, Backend::kPostgreSql), BackendName);

TEST_P(DaemonDatabaseTest, PapAcceptsRejectsAndRepliesAsOnSqlite) {
  auto daemon = StartDaemon({{"EnableClass = 0", "EnableClass = 1"}, {"EnableIPAddr = 0", "EnableIPAddr = 1"}});
  const std::string accepted = daemon->Ask("User-Name=alice,User-Password=alice-secret");
  EXPECT_TRUE(Has(accepted, "Received Access-Accept")) << accepted << daemon->Log();
  EXPECT_TRUE(Has(accepted, "Class = 0x7374616666")) << accepted;  // "staff"
  EXPECT_TRUE(Has(accepted, "Framed-IP-Address = 10.1.2.3")) << accepted;
  EXPECT_TRUE(Has(accepted, "Framed-IP-Netmask = 255.255.255.0")) << accepted;
  EXPECT_TRUE(daemon->Accepts("User-Name=\"o'brien\",User-Password=shamrock"));
  for (const char* rejected : {"User-Name=alice,User-Password=Alice-secret", "User-Name=nobody,User-Password=x",
                               "User-Name=carol,User-Password=x", "User-Name=\"o'brien\",User-Password=x",
                               "User-Name=\"x' or '1'='1\",User-Password=alice-secret"})
    EXPECT_TRUE(daemon->Rejects(rejected)) << rejected;
}

TEST_P(DaemonDatabaseTest, ChapChecksTheResponseAgainstTheStoredPassword) {
  auto daemon = StartDaemon({{"AuthMethod = pap", "AuthMethod = chap"}});
  EXPECT_TRUE(daemon->Accepts("User-Name=bob,CHAP-Password=bob-password")) << daemon->Log();
  EXPECT_TRUE(daemon->Rejects("User-Name=bob,CHAP-Password=bob"));
}

// Names that break out of a quoted literal where a backslash escapes the quote
// (MariaDB and MySQL always, PostgreSQL with standard_conforming_strings off):
// with the first user's password, and with the password the union selects.
const char* const kInjections[][2] = {
    {"\\\\' or 1=1 -- ", "alice-secret"},
    {"\\\\' union select char(120) -- ", "x"},
    {"\\\\' union select 'x' -- ", "x"},
    {"\\\\' or username='alice' #", "alice-secret"},
    {"\\\\\\\\' or 1=1 -- ", "alice-secret"},
};

TEST_P(DaemonDatabaseTest, InjectionNamesGetAccessRejectWithPapAndChap) {
  // The connection setting that makes PostgreSQL read a backslash as an escape.
  const std::string escapes =
      GetParam() == Backend::kPostgreSql ? ";ConnSettings=set standard_conforming_strings to off" : "";
  for (const char* method : {"pap", "chap"}) {
    // The statements are logged at DEBUG.
    auto daemon = StartDaemon(
        {{"AuthMethod = pap", std::string("AuthMethod = ") + method}, {"[Radius]\n", "[Radius]\nLogLevel = 7\n"}},
        escapes);
    const char* password_attribute = std::string(method) == "pap" ? "User-Password" : "CHAP-Password";
    for (const auto& [user, password] : kInjections) {
      const std::string request =
          std::string("User-Name=\"") + user + "\"," + password_attribute + "=\"" + password + "\"";
      const std::string answer = daemon->Ask(request);
      EXPECT_TRUE(Has(answer, "Received Access-Reject")) << method << " " << request << "\n" << answer;
    }
    EXPECT_TRUE(daemon->Accepts(std::string("User-Name=alice,") + password_attribute + "=alice-secret")) << method;
    const std::string log = daemon->Log();
    EXPECT_TRUE(Has(log, "pass sql - select password from users where username='\\x5c'' or 1=1 -- '")) << log;
  }
}

// Debian's PostgreSQL driver entry asks for a communication log, which the
// driver writes when a connection fails or dies: here, while the server is down
// for a moment. Nothing of it may stay behind in /tmp.
TEST_P(DaemonDatabaseTest, LeavesNoDriverLogFilesBehind) {
  if (GetParam() != Backend::kPostgreSql) GTEST_SKIP() << "only the PostgreSQL driver writes such files";
  auto daemon = StartDaemon();
  EXPECT_TRUE(daemon->Accepts("User-Name=alice,User-Password=alice-secret"));
  server_->Stop();
  EXPECT_TRUE(daemon->Rejects("User-Name=alice,User-Password=alice-secret"));
  server_->Start();
  ASSERT_EQ(server_->unavailable(), "");
  // While the database is known down one request a second tries it again.
  EXPECT_TRUE(WaitUntil([&] { return daemon->Accepts("User-Name=alice,User-Password=alice-secret"); }, 5s))
      << daemon->Log();
  const pid_t pid = daemon->Stop();
  glob_t found{};
  const int matched = ::glob(("/tmp/psqlodbc_tolmarad_*" + std::to_string(pid) + ".log").c_str(), 0, nullptr, &found);
  std::string files;
  for (size_t n = 0; matched == 0 && n < found.gl_pathc; ++n) files += std::string(found.gl_pathv[n]) + " ";
  ::globfree(&found);
  EXPECT_EQ(files, "") << "the PostgreSQL driver's CommLog is on in odbcinst.ini";
}

// Several daemons share one user table: what plain SQL changes, each of them
// sees at its next request, without a restart.
TEST(SeveralDaemonsTest, TwoDaemonsOnOnePostgreSqlDatabaseAnswerTheSameUsers) {
  if (::system("command -v radclient >/dev/null") != 0) GTEST_SKIP() << "radclient is not installed";
  DatabaseServer& server = tolmara::testing::SharedPostgreSql();
  TOLMARA_REQUIRE_SERVER(server);
  server.Execute("drop table if exists users;\n" + ReadFile(TOLMARA_DEMO_USERS_SQL));
  StagedDaemon first, second;
  for (StagedDaemon* daemon : {&first, &second}) {
    daemon->UseServer(server);
    ASSERT_TRUE(daemon->Start());
  }
  const std::string dave_old = "User-Name=dave,User-Password=old-pass";
  const std::string dave_new = "User-Name=dave,User-Password=new-pass";
  for (StagedDaemon* daemon : {&first, &second}) {
    EXPECT_TRUE(daemon->Accepts("User-Name=alice,User-Password=alice-secret")) << daemon->Log();
    EXPECT_TRUE(daemon->Rejects(dave_old));
  }
  server.Execute("insert into users (username, password) values ('dave', 'old-pass');");
  for (StagedDaemon* daemon : {&first, &second}) EXPECT_TRUE(daemon->Accepts(dave_old)) << "inserted";
  server.Execute("update users set password = 'new-pass' where username = 'dave';");
  for (StagedDaemon* daemon : {&first, &second}) {
    EXPECT_TRUE(daemon->Rejects(dave_old)) << "changed";
    EXPECT_TRUE(daemon->Accepts(dave_new)) << "changed";
  }
  server.Execute("delete from users where username = 'dave';");
  for (StagedDaemon* daemon : {&first, &second}) EXPECT_TRUE(daemon->Rejects(dave_new)) << "deleted";
}

}  // namespace
}  // namespace tolmara::daemon
