// The staged module loaded as the daemon loads it, with its settings file, its
// log directory and a user table of the test's own: a SQLite file, or a table in
// the process's private MariaDB or PostgreSQL server.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "authmod/mod_desc.h"
#include "testsupport/database_servers.h"
#include "testsupport/test_support.h"

namespace tolmara::authmod {

// A user table with every kind of value the lookups meet, in SQL that all three
// databases read alike.
extern const char kUserTableSql[];

enum class Backend { kSqlite, kMariaDb, kPostgreSql };
std::string BackendName(const ::testing::TestParamInfo<Backend>& info);

class ModuleTest : public ::testing::Test {
 protected:
  explicit ModuleTest(Backend backend = Backend::kSqlite);
  ~ModuleTest() override;
  // Skips when the backend's server cannot run here; makes a fresh user table.
  void SetUp() override;

  // Runs SQL in the user database.
  void Execute(const std::string& sql);
  // Makes the database unreachable, and reachable again with its data.
  void TakeDatabaseDown();
  void BringDatabaseUp();

  // Settings for the test database with these QueryPassSQL columns and extra lines.
  std::string Settings(const std::string& adocfg_extra = {}, const std::string& query_overrides = {}) const;
  void UseSettings(const std::string& text);
  mod_handle Init();

  // A lookup's result and the text it wrote into a zero-filled buffer of SIZE bytes.
  struct Looked {
    int result;
    std::string text;
  };
  Looked Lookup(mod_lookup lookup, const char* user, int size = 256);

  // The log lines written so far, each without its time stamp.
  std::vector<std::string> LogLines() const;
  bool Logged(const std::string& line) const;
  std::string LastError() const { return module_->get_error(); }

  tolmara::testing::DatabaseServer* server_ = nullptr;  // null for SQLite
  tolmara::testing::TempDir dir_;
  std::string database_;  // the SQLite file
  const mod_desc* module_ = nullptr;
  mod_handle handle_ = nullptr;
};

// The same cases on every database.
class DatabaseModuleTest : public ModuleTest, public ::testing::WithParamInterface<Backend> {
 protected:
  DatabaseModuleTest() : ModuleTest(GetParam()) {}
};

#define TOLMARA_ON_EVERY_DATABASE(suite)                                                                     \
  INSTANTIATE_TEST_SUITE_P(Databases, suite,                                                                 \
                           ::testing::Values(Backend::kSqlite, Backend::kMariaDb, Backend::kPostgreSql), \
                           BackendName)

}  // namespace tolmara::authmod
