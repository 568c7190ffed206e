// auth calls per second through the staged module against the private MariaDB
// and PostgreSQL servers (its kept connection and compiled statement), beside the
// same query as a prepared statement on one open connection to the same server.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <sql.h>
#include <sqlext.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "authmod/mod_desc.h"
#include "ratio_report.h"
#include "staged_module.h"
#include "runtime/vantrel.h"
#include "testsupport/database_servers.h"

namespace {

using tolmara::testing::DatabaseServer;

constexpr char kUser[] = "alice";
constexpr char kPassword[] = "alice-secret";

// The server with the demo table, and settings that point the module at it.
struct ServerScratch {
  // Against an unavailable server the constructor does nothing, and each benchmark for that server
  // is skipped with the reason. Otherwise the table is dropped and reloaded from the demo SQL, so
  // every run starts from the same rows.
  explicit ServerScratch(DatabaseServer& server) : server(server) {
    if (!server.unavailable().empty()) return;
    server.Execute("drop table if exists users;\n" + tolmara::testing::ReadFile(TOLMARA_DEMO_USERS_SQL));
    std::filesystem::create_directory(dir.File("log"));
    std::ofstream(dir.File("tolmara.ini")) << "[AdoCfg]\nProvider = " << server.Provider()
                                           << "\nConnectionString = " << server.ConnectionString()
                                           << "\nConnectionTimeout = 15\n\n[QueryPassSQL]\n"
                                              "UserField = username\nPassField = password\nTableName = users\n";
  }
  DatabaseServer& server;
  tolmara::testing::TempDir dir;
};

// Prepared once per process, on first use, and shared by that server's benchmarks.
ServerScratch& MariaDb() {
  static ServerScratch scratch(tolmara::testing::SharedMariaDb());
  return scratch;
}
ServerScratch& PostgreSql() {
  static ServerScratch scratch(tolmara::testing::SharedPostgreSql());
  return scratch;
}

// The module's auth with its debug lines dropped: the database's share alone.
void RunAuth(benchmark::State& state, ServerScratch& scratch) {
  // Returning right after SkipWithError means the timing loop is never entered.
  if (!scratch.server.unavailable().empty()) return state.SkipWithError(scratch.server.unavailable().c_str());
  // Points the settings at this server's file before RunAuthLoop creates the instance, so each
  // server's runs use their own connection string.
  config_set_path(scratch.dir.File("tolmara.ini").c_str());
  txtlog_init("bench", scratch.dir.File("log").c_str());
  txtlog_level(3);
  RunAuthLoop(state, kUser, kPassword);
}

// One auth after each idle gap longer than a second, timed alone: the kept
// connection answers as fast as above; one lost in the gap would pay a new login.
void RunAuthAfterIdleGaps(benchmark::State& state, ServerScratch& scratch) {
  if (!scratch.server.unavailable().empty()) return state.SkipWithError(scratch.server.unavailable().c_str());
  config_set_path(scratch.dir.File("tolmara.ini").c_str());
  txtlog_level(3);
  // A single instance serves every iteration. The untimed auth before the loop makes the first
  // timed call also come after a gap.
  mod_handle handle = Module().init();
  Module().auth(handle, kUser, kPassword);
  for (auto _ : state) {
    // Each sleep of 1200 ms is longer than a second; only the auth after it is timed, through
    // SetIterationTime, which needs UseManualTime in the registration.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    const auto start = std::chrono::steady_clock::now();
    if (Module().auth(handle, kUser, kPassword) != 0) {
      state.SkipWithError(Module().get_error());
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  Module().destroy(handle);
  state.SetItemsProcessed(state.iterations());
}

// One connection, one prepared statement, executed with the name bound.
void RunPrepared(benchmark::State& state, ServerScratch& scratch) {
  if (!scratch.server.unavailable().empty()) return state.SkipWithError(scratch.server.unavailable().c_str());
  SQLHENV environment;
  SQLHDBC connection;
  SQLHSTMT statement;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment);
  // The ODBC version must be set on the environment before a connection handle is allocated from
  // it.
  SQLSetEnvAttr(environment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, environment, &connection);
  // The provider setting doubles as the ODBC driver name, followed by the same connection string
  // the module gets.
  std::string text = "DRIVER={" + scratch.server.Provider() + "};" + scratch.server.ConnectionString();
  if (!SQL_SUCCEEDED(SQLDriverConnect(connection, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS, nullptr,
                                      0, nullptr, SQL_DRIVER_NOPROMPT)))
    return state.SkipWithError("cannot connect");
  SQLAllocHandle(SQL_HANDLE_STMT, connection, &statement);
  SQLPrepare(statement, reinterpret_cast<SQLCHAR*>(const_cast<char*>("select password from users where username=?")),
             SQL_NTS);
  // sizeof counts the terminator, so the length is 5 for "alice". The name is bound by address, so
  // each SQLExecute sends it again without rebinding.
  SQLLEN name_length = sizeof kUser - 1;
  SQLBindParameter(statement, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 64, 0, const_cast<char*>(kUser),
                   name_length, &name_length);
  for (auto _ : state) {
    char password[256];
    SQLLEN length = 0;
    // Executes, fetches the first row, reads column 1 into 256 bytes and checks it against the
    // known password. Any failure skips the benchmark.
    if (!SQL_SUCCEEDED(SQLExecute(statement)) || !SQL_SUCCEEDED(SQLFetch(statement)) ||
        !SQL_SUCCEEDED(SQLGetData(statement, 1, SQL_C_CHAR, password, sizeof password, &length)) ||
        std::strcmp(password, kPassword) != 0) {
      state.SkipWithError("prepared query failed");
      break;
    }
    // The cursor must be closed before the statement is executed again; an open cursor would make
    // the next SQLExecute fail.
    SQLCloseCursor(statement);
  }
  // Handles are freed in the reverse order of their allocation.
  SQLFreeHandle(SQL_HANDLE_STMT, statement);
  SQLDisconnect(connection);
  SQLFreeHandle(SQL_HANDLE_DBC, connection);
  SQLFreeHandle(SQL_HANDLE_ENV, environment);
  state.SetItemsProcessed(state.iterations());
}

void AuthMariaDb(benchmark::State& state) { RunAuth(state, MariaDb()); }
void PreparedMariaDb(benchmark::State& state) { RunPrepared(state, MariaDb()); }
void AuthPostgreSql(benchmark::State& state) { RunAuth(state, PostgreSql()); }
void AuthMariaDbAfterIdleGaps(benchmark::State& state) { RunAuthAfterIdleGaps(state, MariaDb()); }
void AuthPostgreSqlAfterIdleGaps(benchmark::State& state) { RunAuthAfterIdleGaps(state, PostgreSql()); }
void PreparedPostgreSql(benchmark::State& state) { RunPrepared(state, PostgreSql()); }

// MinTime and UseRealTime add "/min_time:2.000/real_time" to the name main matches. Real time
// counts the wait on the server, which CPU time would miss.
BENCHMARK(AuthMariaDb)->MinTime(2.0)->UseRealTime();
BENCHMARK(PreparedMariaDb)->MinTime(2.0)->UseRealTime();
BENCHMARK(AuthPostgreSql)->MinTime(2.0)->UseRealTime();
BENCHMARK(PreparedPostgreSql)->MinTime(2.0)->UseRealTime();
// Five gaps of 1.2 s each; the name becomes ".../iterations:5/manual_time".
BENCHMARK(AuthMariaDbAfterIdleGaps)->Iterations(5)->UseManualTime();
BENCHMARK(AuthPostgreSqlAfterIdleGaps)->Iterations(5)->UseManualTime();

}  // namespace

// The idle-gap rows have goal 0. They only show how the calls after gaps compare with the prepared
// statement's rate.
int main(int argc, char** argv) {
  std::printf("goal: at least 0.7 of the prepared statement on one connection, on each server\n");
  return tolmara::bench::RunAndReportRatios(
      argc, argv,
      {
          {"auth on MariaDB", "AuthMariaDb/min_time:2.000/real_time",
           "PreparedMariaDb/min_time:2.000/real_time", 0.7},
          {"auth on PostgreSQL", "AuthPostgreSql/min_time:2.000/real_time",
           "PreparedPostgreSql/min_time:2.000/real_time", 0.7},
          {"auth on MariaDB after idle gaps", "AuthMariaDbAfterIdleGaps/iterations:5/manual_time",
           "PreparedMariaDb/min_time:2.000/real_time", 0},
          {"auth on PostgreSQL after idle gaps", "AuthPostgreSqlAfterIdleGaps/iterations:5/manual_time",
           "PreparedPostgreSql/min_time:2.000/real_time", 0},
      });
}
