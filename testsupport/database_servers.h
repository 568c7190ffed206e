// Private MariaDB and PostgreSQL servers for tests and benchmarks: each in a
// temporary directory on its own loopback port. The shared ones start once per
// process; tests that need more (a standby) make their own.
#pragma once
#include <sys/types.h>

#include <memory>
#include <string>

#include "testsupport/test_support.h"

namespace tolmara::testing {

class DatabaseServer {
 public:
  // The account and database that every server offers the code under test.
  static constexpr char kDatabase[] = "radius";
  static constexpr char kUser[] = "radius";
  static constexpr char kPassword[] = "Rad1us-pw";

  virtual ~DatabaseServer() = default;
  virtual const char* Kind() const = 0;
  // The ODBC driver, as an ADO Provider names it, and its connection string.
  virtual std::string Provider() const = 0;
  virtual std::string ConnectionString() const = 0;
  // Runs SQL in the database as its owner. Quoting is standard SQL on every
  // server (a backslash is a plain character). Throws on failure.
  virtual void Execute(const std::string& sql) = 0;
  // Stops the server, keeping its data, and starts it again on the same port.
  virtual void Stop() = 0;
  virtual void Start() = 0;
  // Freezes the server with SIGSTOP, its processes serving open connections
  // too: connections stay up and nothing answers, like a hung host. Pausing a
  // paused server does nothing.
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  // Kills the server with SIGKILL, as a crash would; Start() brings it back on
  // the same port with the same data. Stop() and the destructor resume a paused
  // server first and do nothing after Kill().
  virtual void Kill() = 0;

  int port() const { return port_; }
  // Empty when the server runs; else why not.
  const std::string& unavailable() const { return unavailable_; }
  // False when it cannot run here at all (not root, not installed): tests skip
  // then, and fail when an installed server would not start.
  bool can_run() const { return can_run_; }

 protected:
  TempDir dir_;
  int port_ = 0;
  std::string unavailable_;
  bool can_run_ = true;
};

// Ends the test unless SERVER runs: skipped where it cannot run, failed where
// an installed server would not start.
#define TOLMARA_REQUIRE_SERVER(server)                                              \
  do {                                                                              \
    if (!(server).unavailable().empty()) {                                          \
      if ((server).can_run()) FAIL() << (server).Kind() << ": " << (server).unavailable(); \
      GTEST_SKIP() << (server).unavailable();                                       \
    }                                                                               \
  } while (false)

// The process's private servers, started at first use and stopped at exit.
DatabaseServer& SharedMariaDb();
DatabaseServer& SharedPostgreSql();

// Further private servers, each in its own directory on its own port, with the
// same account and database as the shared ones; stopped when destroyed.
std::unique_ptr<DatabaseServer> MakeMariaDb();
std::unique_ptr<DatabaseServer> MakePostgreSql();

// A TCP port on 127.0.0.1 that was free a moment ago.
int FreeTcpPort();

}  // namespace tolmara::testing
