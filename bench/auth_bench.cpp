// auth calls per second through the staged module on the demo database (its kept
// connection and compiled statement, through ODBC), against the physical floor:
// the same query as a prepared SQLite statement on one open connection.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "authmod/mod_desc.h"
#include "ratio_report.h"
#include "staged_module.h"
#include "runtime/vantrel.h"

namespace {

constexpr char kUser[] = "alice";
constexpr char kPassword[] = "alice-secret";

// A scratch installation: the demo database, settings pointing at it, a log directory.
struct Scratch {
  Scratch() {
    char pattern[] = "/tmp/tolmara-bench-XXXXXX";
    dir = ::mkdtemp(pattern);
    std::filesystem::copy_file(std::string(TOLMARA_STAGE_DIR) + "/../defaults/users.db", dir + "/users.db");
    std::filesystem::create_directory(dir + "/log");
    std::ofstream(dir + "/tolmara.ini") << "[AdoCfg]\nProvider = SQLite3\nConnectionString = Database=" << dir
                                        << "/users.db;NoCreat=1\nConnectionTimeout = 15\n\n[QueryPassSQL]\n"
                                           "UserField = username\nPassField = password\nTableName = users\n";
    config_set_path((dir + "/tolmara.ini").c_str());
    txtlog_init("bench", (dir + "/log").c_str());
    txtlog_everyday(1);
  }
  ~Scratch() { std::filesystem::remove_all(dir); }
  std::string dir;
};

Scratch& scratch() {
  static Scratch instance;
  return instance;
}

void RunAuth(benchmark::State& state, int log_level) {
  scratch();
  txtlog_level(log_level);
  RunAuthLoop(state, kUser, kPassword);
}

// With the statement logged at level 7, as the daemon runs by default.
void AuthModule(benchmark::State& state) { RunAuth(state, 7); }
// With debug lines dropped by the threshold.
void AuthModuleQuietLog(benchmark::State& state) { RunAuth(state, 3); }

void PreparedSqliteFloor(benchmark::State& state) {
  sqlite3* database = nullptr;
  sqlite3_open_v2((scratch().dir + "/users.db").c_str(), &database, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(database, "select password from users where username=?", -1, &statement, nullptr);
  for (auto _ : state) {
    sqlite3_bind_text(statement, 1, kUser, -1, SQLITE_STATIC);
    if (sqlite3_step(statement) != SQLITE_ROW ||
        std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), kPassword) != 0) {
      state.SkipWithError("floor query failed");
      break;
    }
    sqlite3_reset(statement);
  }
  sqlite3_finalize(statement);
  sqlite3_close(database);
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(AuthModule)->MinTime(1.0);
BENCHMARK(AuthModuleQuietLog)->MinTime(1.0);
BENCHMARK(PreparedSqliteFloor)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  std::printf("goal: at least 0.6 of the prepared statement with the daemon's default log level (debug lines dropped)\n");
  return tolmara::bench::RunAndReportRatios(
      argc, argv,
      {
          {"auth, statement logged", "AuthModule/min_time:1.000", "PreparedSqliteFloor/min_time:1.000", 0},
          {"auth, debug lines dropped", "AuthModuleQuietLog/min_time:1.000", "PreparedSqliteFloor/min_time:1.000", 0.6},
      });
}
