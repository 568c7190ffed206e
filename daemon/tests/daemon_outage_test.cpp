// The staged daemon while its database fails in the ways a network database
// fails: frozen (SIGSTOP: connections stay up, nothing answers), killed, and
// replaced by a listener that accepts and never answers. Every request is
// answered within its deadline, Status-Server throughout, a standby takes over
// and the primary is taken back, and a right password is accepted again soon
// after the database returns.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "daemon/tests/raw_radius_client.h"
#include "daemon/tests/staged_daemon.h"
#include "daemon/worker_pool.h"
#include "testsupport/hung_listener.h"

namespace tolmara::daemon {
namespace {

using tolmara::testing::DatabaseServer;
using tolmara::testing::ThreadsOf;
using tolmara::testing::WaitUntil;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr char kSecret[] = "testing123";
constexpr int kThreads = 2;
constexpr auto kDeadline = 3s;  // the default CommandTimeout

// The age after which a worker gives up its kept connection and opens the database anew, and a moment.
constexpr std::chrono::milliseconds KeptConnectionRenewal() { return 5s + 200ms; }

enum class Backend { kMariaDb, kPostgreSql };

std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::kMariaDb ? "MariaDB" : "PostgreSQL";
}

std::unique_ptr<DatabaseServer> MakeServer(Backend backend) {
  return backend == Backend::kMariaDb ? tolmara::testing::MakeMariaDb() : tolmara::testing::MakePostgreSql();
}

// The demo table and five users of our own, user1..user5 with password pw-1..pw-5.
void FillUsers(DatabaseServer& server, const std::string& extra_sql = {}) {
  std::string sql = "drop table if exists users;\n" + tolmara::testing::ReadFile(TOLMARA_DEMO_USERS_SQL);
  for (int n = 1; n <= 5; ++n)
    sql += "insert into users (username, password) values ('user" + std::to_string(n) + "', 'pw-" +
           std::to_string(n) + "');\n";
  server.Execute(sql + extra_sql);
}

long ResidentKilobytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// The code of the answer to one PAP request, and how long it took; code 0 when none came within WAIT.
struct Timed {
  uint8_t code = 0;
  Clock::duration took{};
};

Timed AskPap(int port, const std::string& user, const std::string& password, std::chrono::milliseconds wait = 6s) {
  RawRadiusClient client(port, kSecret);
  const auto sent = Clock::now();
  client.SendPap(user, password);
  const auto answer = client.Receive(wait);
  return {answer ? answer->code : uint8_t{0}, Clock::now() - sent};
}

// Status-Server answered within a second, asked ROUNDS times a quarter second apart.
void ExpectAliveThroughout(int port, int rounds) {
  RawRadiusClient client(port, kSecret);
  for (int round = 0; round < rounds; ++round) {
    const auto asked = Clock::now();
    client.SendStatusServer();
    const auto alive = client.Receive(1s);
    EXPECT_TRUE(alive && alive->code == radius_code::kAccessAccept) << "Status-Server, round " << round;
    EXPECT_LT(Clock::now() - asked, 1s) << "round " << round;
    std::this_thread::sleep_for(250ms);
  }
}

// Five users at once: each gets Access-Reject. The deadline counts from the start
// of a request's lookups; the last of five may wait a moment for a worker, so the
// bound from sending adds that.
void ExpectFiveRejectedInTime(int port) {
  std::vector<std::thread> askers;
  std::vector<Timed> answers(5);
  for (int n = 0; n < 5; ++n)
    askers.emplace_back([&, n] { answers[n] = AskPap(port, "user" + std::to_string(n + 1), "pw-" + std::to_string(n + 1)); });
  for (std::thread& asker : askers) asker.join();
  for (int n = 0; n < 5; ++n) {
    EXPECT_EQ(answers[n].code, radius_code::kAccessReject) << "user" << n + 1;
    EXPECT_LT(answers[n].took, kDeadline + 1s) << "user" << n + 1;
  }
}

bool AcceptsWithin(int port, std::chrono::milliseconds patience) {
  return WaitUntil([&] { return AskPap(port, "user1", "pw-1", 2s).code == radius_code::kAccessAccept; }, patience);
}

class DaemonOutageTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    server_ = MakeServer(GetParam());
    TOLMARA_REQUIRE_SERVER(*server_);
    FillUsers(*server_);
  }

  std::unique_ptr<StagedDaemon> StartDaemon(const DatabaseServer* standby = nullptr) {
    auto daemon = std::make_unique<StagedDaemon>();
    daemon->UseServer(*server_);
    if (standby != nullptr) daemon->UseStandby(*standby);
    daemon->Configure("[Radius]\n", "[Radius]\nThreads = " + std::to_string(kThreads) + "\n");
    EXPECT_TRUE(daemon->Start());
    EXPECT_EQ(AskPap(daemon->port(), "user1", "pw-1").code, radius_code::kAccessAccept) << daemon->Log();
    return daemon;
  }

  std::unique_ptr<DatabaseServer> server_;
};
INSTANTIATE_TEST_SUITE_P(Servers, DaemonOutageTest, ::testing::Values(Backend::kMariaDb, Backend::kPostgreSql),
                         BackendName);

TEST_P(DaemonOutageTest, AFrozenServerCostsRejectsInTimeAndNothingOnceItThaws) {
  auto daemon = StartDaemon();
  server_->Pause();
  ExpectFiveRejectedInTime(daemon->port());
  // Known to be hung now: lookups fail at once rather than queueing behind it, but
  // for one at a time, at most one a second, that probes the server (and may wait).
  std::vector<Timed> next(3);
  std::vector<std::thread> askers;
  for (Timed& answer : next) askers.emplace_back([&] { answer = AskPap(daemon->port(), "user1", "pw-1"); });
  for (std::thread& asker : askers) asker.join();
  int at_once = 0;
  for (const Timed& answer : next) {
    EXPECT_EQ(answer.code, radius_code::kAccessReject);
    EXPECT_LT(answer.took, kDeadline + 500ms);
    at_once += answer.took < 1s ? 1 : 0;
  }
  EXPECT_GE(at_once, 2) << daemon->Log();
  ExpectAliveThroughout(daemon->port(), 6);
  const std::string log = daemon->Log();
  EXPECT_TRUE(Has(log, "Access-Reject for user1 from 127.0.0.1: database unavailable")) << log;
  EXPECT_TRUE(Has(log, "from 127.0.0.1: deadline missed")) << log;
  // Down because a call went unanswered, or because a login timed out meanwhile.
  EXPECT_TRUE(Has(log, "[WARNING] [tolmarad] [db] database ")) << log;
  EXPECT_TRUE(Has(log, " unavailable (no answer in time)") || Has(log, " unavailable (no connection)")) << log;
  server_->Resume();
  EXPECT_TRUE(AcceptsWithin(daemon->port(), 5s)) << daemon->Log();
  EXPECT_TRUE(Has(daemon->Log(), " answers again")) << daemon->Log();
}

TEST_P(DaemonOutageTest, AKilledServerIsRejectedAtOnceWithTheDriversReasonAndUsedAgainWhenBack) {
  auto daemon = StartDaemon();
  server_->Kill();
  const Timed first = AskPap(daemon->port(), "user1", "pw-1");
  EXPECT_EQ(first.code, radius_code::kAccessReject);
  EXPECT_LT(first.took, 2s);
  ExpectFiveRejectedInTime(daemon->port());
  ExpectAliveThroughout(daemon->port(), 3);
  const std::string log = daemon->Log();
  EXPECT_TRUE(Has(log, "[ERR] [tolmarad] [db] db open fail\n")) << log;
  EXPECT_TRUE(Has(log, "db open fail at DRIVER={" + server_->Provider() + "};")) << log;
  EXPECT_TRUE(Has(log, "Port=" + std::to_string(server_->port()))) << "which server and port";
  EXPECT_FALSE(Has(log, DatabaseServer::kPassword)) << "the password is redacted";
  EXPECT_TRUE(Has(log, "Password=***")) << log;
  EXPECT_TRUE(Has(log, "from 127.0.0.1: database unavailable")) << log;
  server_->Start();
  ASSERT_EQ(server_->unavailable(), "");
  EXPECT_TRUE(AcceptsWithin(daemon->port(), 5s)) << daemon->Log();
  EXPECT_EQ(AskPap(daemon->port(), "user2", "wrong").code, radius_code::kAccessReject);
  EXPECT_EQ(AskPap(daemon->port(), "nobody", "x").code, radius_code::kAccessReject);
  const std::string after = daemon->Log();
  EXPECT_TRUE(Has(after, "Access-Reject for user2 from 127.0.0.1: wrong password")) << after;
  EXPECT_TRUE(Has(after, "Access-Reject for nobody from 127.0.0.1: unknown user")) << after;
}

TEST_P(DaemonOutageTest, AListenerThatNeverAnswersCostsRejectsInTime) {
  auto daemon = StartDaemon();
  server_->Stop();
  auto listener = std::make_unique<tolmara::testing::HungListener>(server_->port());
  ExpectFiveRejectedInTime(daemon->port());
  ExpectAliveThroughout(daemon->port(), 4);
  EXPECT_GT(listener->accepted(), 0u) << "the daemon tried the listener";
  listener->Close();
  listener.reset();
  server_->Start();
  ASSERT_EQ(server_->unavailable(), "");
  EXPECT_TRUE(AcceptsWithin(daemon->port(), 5s)) << daemon->Log();
}

// A stop while workers wait on a frozen server still ends the daemon within the
// console's four seconds.
TEST_P(DaemonOutageTest, TheStopKeepsItsFourSecondsWhileTheServerIsFrozen) {
  if (GetParam() != Backend::kMariaDb) GTEST_SKIP() << "one server shows it; the stop is the daemon's";
  auto daemon = StartDaemon();
  server_->Pause();
  std::vector<std::unique_ptr<RawRadiusClient>> clients;
  for (int n = 1; n <= 5; ++n) {
    clients.push_back(std::make_unique<RawRadiusClient>(daemon->port(), kSecret));
    clients.back()->SendPap("user" + std::to_string(n), "pw-" + std::to_string(n));
  }
  std::this_thread::sleep_for(1s);  // the five are in their lookups
  const auto asked = Clock::now();
  EXPECT_EQ(daemon->Terminate(), 0);
  EXPECT_LT(Clock::now() - asked, 4s);
  server_->Resume();
}

// However long the outage, the threads and the memory stay bounded under load.
TEST_P(DaemonOutageTest, ThreadsAndMemoryStayBoundedThroughALongOutage) {
  if (GetParam() != Backend::kMariaDb) GTEST_SKIP() << "one server shows it; the bound is the daemon's";
  auto daemon = StartDaemon();
  const long resident_before = ResidentKilobytes(daemon->pid());
  server_->Pause();
  int most_threads = 0;
  long most_resident = 0;
  int answered = 0, asked = 0;
  RawRadiusClient client(daemon->port(), kSecret);
  const auto until = Clock::now() + 30s;
  for (int n = 0; Clock::now() < until; ++n) {
    for (int burst = 0; burst < 5; ++burst, ++asked) client.SendPap("user" + std::to_string(burst + 1), "pw");
    while (client.Receive(0ms)) ++answered;
    std::this_thread::sleep_for(100ms);
    most_threads = std::max(most_threads, ThreadsOf(daemon->pid()));
    most_resident = std::max(most_resident, ResidentKilobytes(daemon->pid()));
  }
  while (client.Receive(4s)) ++answered;
  RecordProperty("most_threads", most_threads);
  RecordProperty("resident_growth_kb", static_cast<int>(most_resident - resident_before));
  EXPECT_LE(most_threads, 2 + kThreads + WorkerPool::MostHeld(kThreads)) << "main, watch, workers, held workers";
  EXPECT_LT(most_resident - resident_before, 32 * 1024) << "kilobytes";
  EXPECT_EQ(answered, asked) << "every request got its Access-Reject";
  ExpectAliveThroughout(daemon->port(), 2);
  server_->Resume();
  EXPECT_TRUE(AcceptsWithin(daemon->port(), 5s)) << daemon->Log();
}

// A user only the primary knows tells which database answered.
class StandbyTest : public DaemonOutageTest {
 protected:
  void SetUp() override {
    DaemonOutageTest::SetUp();
    if (IsSkipped()) return;
    standby_ = MakeServer(GetParam());
    TOLMARA_REQUIRE_SERVER(*standby_);
    FillUsers(*standby_);
    server_->Execute("insert into users (username, password) values ('primary-only', 'pp');");
  }
  std::unique_ptr<DatabaseServer> standby_;
};
INSTANTIATE_TEST_SUITE_P(Servers, StandbyTest, ::testing::Values(Backend::kMariaDb, Backend::kPostgreSql),
                         BackendName);

// Two daemons on one primary and one standby: while the primary is frozen and
// then while it is dead, both answer from the standby within the deadline; both
// take the primary back once it answers.
TEST_P(StandbyTest, TheStandbyTakesOverFromAFrozenAndAKilledPrimaryAndThePrimaryIsTakenBack) {
  auto first = StartDaemon(standby_.get());
  auto second = StartDaemon(standby_.get());
  for (bool frozen : {true, false}) {
    SCOPED_TRACE(frozen ? "frozen primary" : "killed primary");
    if (frozen) server_->Pause();
    else server_->Kill();
    for (StagedDaemon* daemon : {first.get(), second.get()}) {
      for (int n = 1; n <= 3; ++n) {
        const Timed answer = AskPap(daemon->port(), "user" + std::to_string(n), "pw-" + std::to_string(n));
        EXPECT_EQ(answer.code, radius_code::kAccessAccept) << daemon->Log();
        EXPECT_LT(answer.took, kDeadline + 500ms);
      }
      EXPECT_EQ(AskPap(daemon->port(), "primary-only", "pp").code, radius_code::kAccessReject) << "the standby answers";
      EXPECT_TRUE(Has(daemon->Log(), "switching to the standby")) << daemon->Log();
    }
    if (frozen) server_->Resume();
    else server_->Start();
    ASSERT_EQ(server_->unavailable(), "");
    for (StagedDaemon* daemon : {first.get(), second.get()}) {
      EXPECT_TRUE(WaitUntil([&] { return AskPap(daemon->port(), "primary-only", "pp", 2s).code == radius_code::kAccessAccept; },
                            30s))
          << daemon->Log();
      EXPECT_TRUE(Has(daemon->Log(), "answers again: back to the primary")) << daemon->Log();
    }
  }
}


// An operator who replaces the SQLite user table's file, by renaming a new file
// into place or by copying one over it, sees its users within ten seconds: the
// daemon gives up its kept connection every few seconds and opens the file anew.
TEST(SqliteFileTest, AReplacedUserTableIsSeenWithinTenSeconds) {
  StagedDaemon daemon;
  daemon.Configure("[Radius]\n", "[Radius]\nThreads = 2\n");
  ASSERT_TRUE(daemon.Start());
  EXPECT_EQ(AskPap(daemon.port(), "alice", "alice-secret").code, radius_code::kAccessAccept);
  const auto table_with = [&](const std::string& user) {
    const std::string file = daemon.Path(user + ".db");
    tolmara::testing::CreateSqliteDatabase(file, tolmara::testing::ReadFile(TOLMARA_DEMO_USERS_SQL) +
                                                     "insert into users (username, password) values ('" + user +
                                                     "', '" + user + "-pw');");
    return file;
  };
  const std::string renamed = table_with("erin");
  ASSERT_EQ(std::rename(renamed.c_str(), daemon.Path("users.db").c_str()), 0);
  const auto renamed_at = Clock::now();
  EXPECT_TRUE(WaitUntil([&] { return AskPap(daemon.port(), "erin", "erin-pw", 2s).code == radius_code::kAccessAccept; },
                        10s))
      << daemon.Log();
  RecordProperty("renamed_seen_after_ms",
                 static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - renamed_at).count()));
  std::filesystem::copy_file(table_with("frank"), daemon.Path("users.db"),
                             std::filesystem::copy_options::overwrite_existing);
  EXPECT_TRUE(WaitUntil([&] { return AskPap(daemon.port(), "frank", "frank-pw", 2s).code == radius_code::kAccessAccept; },
                        10s))
      << daemon.Log();
  // Every worker's connection is renewed within the same seconds: erin's table is gone for all.
  EXPECT_TRUE(WaitUntil([&] { return AskPap(daemon.port(), "erin", "erin-pw", 2s).code == radius_code::kAccessReject; },
                        10s))
      << daemon.Log();
}

// A request's lookups on a SQLite file share one read transaction, which ends
// with the request: a writer is never kept out of the file by an idle daemon,
// and what it wrote counts at the next request.
TEST(SqliteFileTest, AWriterIsNeverLockedOutAndCountsAtTheNextRequest) {
  StagedDaemon daemon;
  daemon.Configure("EnableClass = 0", "EnableClass = 1");
  daemon.Configure("EnableIPAddr = 0", "EnableIPAddr = 1");
  ASSERT_TRUE(daemon.Start());
  for (int round = 0; round < 3; ++round) {
    for (int n = 0; n < 20; ++n) EXPECT_EQ(AskPap(daemon.port(), "alice", "alice-secret").code, radius_code::kAccessAccept);
    const std::string user = "writer" + std::to_string(round);
    // No busy time-out: a lock held by the daemon would fail the write at once.
    const std::string write = "sqlite3 -cmd '.timeout 0' '" + daemon.Path("users.db") +
                              "' \"insert into users (username, password) values ('" + user + "', 'pw')\"";
    EXPECT_EQ(std::system(write.c_str()), 0) << write;
    EXPECT_EQ(AskPap(daemon.port(), user, "pw").code, radius_code::kAccessAccept) << daemon.Log();
  }
}


// A SQLite file that a writer holds locked (an exclusive transaction left open):
// requests get Access-Reject in time and Status-Server is answered meanwhile;
// once the writer lets go, the users are accepted again.
TEST(SqliteFileTest, ALockedFileCostsRejectsInTimeAndNothingOnceReleased) {
  StagedDaemon daemon;
  daemon.Configure("[Radius]\n", "[Radius]\nThreads = 2\n");
  ASSERT_TRUE(daemon.Start());
  EXPECT_EQ(AskPap(daemon.port(), "alice", "alice-secret").code, radius_code::kAccessAccept);
  FILE* writer = ::popen(("sqlite3 '" + daemon.Path("users.db") + "' >/dev/null").c_str(), "w");
  ASSERT_NE(writer, nullptr);
  // The writer waits out a reader of the moment (the probe below may start first)
  // rather than giving up at once and never holding the file.
  std::fputs(".timeout 5000\nBEGIN EXCLUSIVE;\n", writer);
  std::fflush(writer);
  const std::string probe =
      "sqlite3 -cmd '.timeout 0' '" + daemon.Path("users.db") + "' 'select count(*) from users' >/dev/null 2>&1";
  ASSERT_TRUE(WaitUntil([&] { return std::system(probe.c_str()) != 0; }, 5s)) << "the writer holds the file";
  std::vector<std::thread> askers;
  std::vector<Timed> answers(5);
  for (int n = 0; n < 5; ++n) askers.emplace_back([&, n] { answers[n] = AskPap(daemon.port(), "alice", "alice-secret"); });
  for (std::thread& asker : askers) asker.join();
  for (const Timed& answer : answers) {
    EXPECT_EQ(answer.code, radius_code::kAccessReject);
    EXPECT_LT(answer.took, kDeadline + 1s);
  }
  ExpectAliveThroughout(daemon.port(), 3);
  const std::string log = daemon.Log();
  EXPECT_TRUE(Has(log, "Access-Reject for alice from 127.0.0.1: deadline missed") ||
              Has(log, "Access-Reject for alice from 127.0.0.1: database unavailable"))
      << log;
  std::fputs("ROLLBACK;\n.quit\n", writer);
  ::pclose(writer);
  EXPECT_TRUE(WaitUntil([&] { return AskPap(daemon.port(), "alice", "alice-secret", 2s).code == radius_code::kAccessAccept; },
                        5s))
      << daemon.Log();
}


// A user table file that is gone: the log says which file the daemon looked for,
// and where, with the driver's words; once the file is back, so are its users.
TEST(SqliteFileTest, AMissingFileIsNamedAndItsReturnNoticed) {
  StagedDaemon daemon;
  ASSERT_TRUE(daemon.Start());
  ASSERT_EQ(std::rename(daemon.Path("users.db").c_str(), daemon.Path("users.db.away").c_str()), 0);
  std::this_thread::sleep_for(KeptConnectionRenewal());
  EXPECT_EQ(AskPap(daemon.port(), "alice", "alice-secret").code, radius_code::kAccessReject);
  const std::string log = daemon.Log();
  EXPECT_TRUE(Has(log, "[ERR] [tolmarad] [db] db open fail\n")) << log;
  const std::string dir = std::filesystem::canonical(daemon.Path("")).string();
  EXPECT_TRUE(Has(log, "db open fail at DRIVER={SQLite3};Database=users.db;NoCreat=1 (from " + dir + ") - ")) << log;
  EXPECT_TRUE(Has(log, "Access-Reject for alice from 127.0.0.1: database unavailable")) << log;
  ASSERT_EQ(std::rename(daemon.Path("users.db.away").c_str(), daemon.Path("users.db").c_str()), 0);
  EXPECT_TRUE(WaitUntil([&] { return AskPap(daemon.port(), "alice", "alice-secret", 2s).code == radius_code::kAccessAccept; },
                        5s))
      << daemon.Log();
}

}  // namespace
}  // namespace tolmara::daemon
