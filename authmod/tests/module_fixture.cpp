/*
 * Loads the staged module through dlopen and runs it against a user table made for each test,
 * either a SQLite file in the test's own directory or a table in a shared MariaDB or PostgreSQL
 * server. The constructor opens the log and fetches the module's descriptor. SetUp makes the table
 * and writes the default settings. Init then makes the handle that every lookup uses, and LogLines
 * rereads the log files so tests can match whole lines.
 */
#include "module_fixture.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "runtime/vantrel.h"

namespace tolmara::authmod {

// mobile is bigint: MariaDB's integer holds 32 bits, too few for a phone number.
const char kUserTableSql[] =
    "create table users (username text, password text, class text, reply text, challenge text,"
    " mobile bigint, ipaddr text, ipmask text);"
    "insert into users values ('alice', 'Secret-Pass1', 'staff', 'Your token?', 'c-4711', 13800138000,"
    " '10.1.2.3', '255.255.255.0');"
    "insert into users values ('nullman', NULL, NULL, NULL, NULL, NULL, NULL, NULL);"
    "insert into users values ('o''brien', 'shamrock', NULL, NULL, NULL, NULL, NULL, NULL);"
    "insert into users values ('''''', 'two quotes', NULL, NULL, NULL, NULL, NULL, NULL);"
    "insert into users values ('twelvebytes', '123456789012', NULL, NULL, NULL, NULL, NULL, NULL);";

// Gives each parameterized case its name suffix, as in
// LookupsTest.UserWithEveryColumnSet/PostgreSQL; the last return only serves a value outside the
// enum.
std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
  switch (info.param) {
    case Backend::kSqlite: return "SQLite";
    case Backend::kMariaDb: return "MariaDB";
    case Backend::kPostgreSql: return "PostgreSQL";
  }
  return "unknown";
}

// dir_ is declared before database_, so the temporary directory exists when the SQLite path is
// built from it.
ModuleTest::ModuleTest(Backend backend) : database_(dir_.File("users.db")) {
  if (backend == Backend::kMariaDb) server_ = &tolmara::testing::SharedMariaDb();
  if (backend == Backend::kPostgreSql) server_ = &tolmara::testing::SharedPostgreSql();
  // The daemon's part: the settings path and a log of one file per day.
  ::mkdir(dir_.File("log").c_str(), 0755);
  txtlog_init("test", dir_.File("log").c_str());
  // Level 7 lets through the [DEBUG] statement lines that the tests look for.
  txtlog_level(7);
  txtlog_everyday(1);
  // RTLD_NOW resolves every symbol at load, so a library with an unresolved one fails here rather
  // than at its first call.
  void* library = ::dlopen(tolmara::testing::StagePath("libdrusket.so").c_str(), RTLD_NOW);
  EXPECT_NE(library, nullptr) << ::dlerror();
  auto get_mod = reinterpret_cast<get_mod_function>(::dlsym(library, "get_mod"));
  module_ = get_mod();
}

ModuleTest::~ModuleTest() {
  if (handle_ != nullptr) module_->destroy(handle_);
}

void ModuleTest::SetUp() {
  // The servers are shared by all tests, so the table an earlier test left is dropped before
  // kUserTableSql makes it anew.
  if (server_ != nullptr) TOLMARA_REQUIRE_SERVER(*server_);
  if (server_ != nullptr) server_->Execute("drop table if exists users;");
  Execute(kUserTableSql);
  UseSettings(Settings());
}

void ModuleTest::Execute(const std::string& sql) {
  if (server_ != nullptr) server_->Execute(sql);
  else tolmara::testing::CreateSqliteDatabase(database_, sql);
}

// For SQLite the file is renamed to a .away sibling and later renamed back, so its rows survive
// the outage.
void ModuleTest::TakeDatabaseDown() {
  if (server_ != nullptr) server_->Stop();
  else std::filesystem::rename(database_, database_ + ".away");
}

void ModuleTest::BringDatabaseUp() {
  if (server_ != nullptr) server_->Start();
  else std::filesystem::rename(database_ + ".away", database_);
}

// adocfg_extra lands inside [AdoCfg] after ConnectionTimeout; an empty query_overrides gives the
// full column mapping, while a custom one replaces it entirely, so any field it leaves out stays
// unset.
std::string ModuleTest::Settings(const std::string& adocfg_extra, const std::string& query_overrides) const {
  std::string query = query_overrides.empty()
                          ? "UserField = username\nPassField = password\nClassField = class\nReplyField = reply\n"
                            "ChallengeField = challenge\nMobileField = mobile\nIPAddrField = ipaddr\n"
                            "IPMaskField = ipmask\nTableName = users\n"
                          : query_overrides;
  const std::string provider = server_ ? server_->Provider() : "SQLite3";
  const std::string connection =
      server_ ? server_->ConnectionString() : tolmara::testing::SqliteConnectionString(database_);
  return "[AdoCfg]\nProvider = " + provider + "\nConnectionString = " + connection + "\nConnectionTimeout = 5\n" +
         adocfg_extra + "\n[QueryPassSQL]\n" + query;
}

void ModuleTest::UseSettings(const std::string& text) {
  tolmara::testing::WriteFile(dir_.File("tolmara.ini"), text);
  config_set_path(dir_.File("tolmara.ini").c_str());
}

mod_handle ModuleTest::Init() {
  // Destroying the old handle first keeps at most one alive, so a test may call Init again after
  // UseSettings.
  if (handle_ != nullptr) module_->destroy(handle_);
  handle_ = module_->init();
  return handle_;
}

ModuleTest::Looked ModuleTest::Lookup(mod_lookup lookup, const char* user, int size) {
  // The text ends at the first NUL left in the zeroed buffer: with size 1 only byte 0 exists, and
  // it is never written, so a 12-byte password gives result 12 and an empty text.
  std::string buffer(size, '\0');
  const int result = lookup(handle_, user, buffer.data(), size);
  return {result, buffer.substr(0, buffer.find('\0'))};
}

std::vector<std::string> ModuleTest::LogLines() const {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.File("log"))) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::vector<std::string> lines;
  for (const std::string& file : files) {
    std::istringstream text(tolmara::testing::ReadFile(file));
    for (std::string line; std::getline(text, line);) {
      // Everything up to the first "] " is the time stamp, so a kept line starts at its level tag;
      // a line without one is kept whole.
      const size_t stamp_end = line.find("] ");
      lines.push_back(stamp_end == std::string::npos ? line : line.substr(stamp_end + 2));
    }
  }
  return lines;
}

bool ModuleTest::Logged(const std::string& line) const {
  // Rereads the files on every call and matches a whole line exactly, not part of one.
  const auto lines = LogLines();
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace tolmara::authmod
