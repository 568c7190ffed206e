// The daemon's worker threads, run as a process: a slow lookup holds only its
// own worker, a stop ends every worker within the console's time-out even under
// a flood, and many clients at once each get the answers meant for them.
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <thread>

#include "common/tolmara_names.h"
#include "platform/named_event.h"
#include "platform/named_mutex.h"
#include "platform/port_probe.h"
#include "raw_radius_client.h"
#include "testsupport/test_support.h"

namespace tolmara::daemon {
namespace {

using tolmara::testing::Installation;
using tolmara::testing::Process;
using tolmara::testing::ReadFile;
using tolmara::testing::ThreadsOf;
using tolmara::testing::WaitUntil;
using namespace std::chrono_literals;

constexpr char kSecret[] = "testing123";

int Count(const std::string& text, const std::string& line) {
  int count = 0;
  for (size_t at = text.find(line + "\n"); at != std::string::npos; at = text.find(line + "\n", at + 1))
    if (at == 0 || text[at - 1] == '\n') ++count;
  return count;
}

class WorkersTest : public ::testing::Test {
 protected:
  WorkersTest()
      : install_({"tolmarad", "libvantrel.so", "libdrusket.so", "tolmara.ini", "users.db"}),
        port_(tolmara::testing::FreeUdpPort()) {
    install_.UsePort(port_);
  }
  ~WorkersTest() override { tolmara::testing::StopServerProcesses(); }

  // The module that answers without a database, in place of the real one.
  void UseStandInModule() {
    std::filesystem::copy_file(TOLMARA_STANDIN_MODULE, install_.Path("libdrusket.so"),
                               std::filesystem::copy_options::overwrite_existing);
  }

  // Sets SECTION/KEY, replacing the line the default settings have for it.
  void Set(const std::string& section, const std::string& key, const std::string& value) {
    std::string settings = ReadFile(install_.Path("tolmara.ini"));
    const size_t line = settings.find("\n" + key + " =");
    if (line != std::string::npos) settings.erase(line + 1, settings.find('\n', line + 1) - line);
    const std::string header = "[" + section + "]\n";
    settings.replace(settings.find(header), header.size(), header + key + " = " + value + "\n");
    tolmara::testing::WriteFile(install_.Path("tolmara.ini"), settings);
  }
  void SetRadius(const std::string& key, const std::string& value) { Set("Radius", key, value); }

  void StartDaemon(int threads) {
    SetRadius("Threads", std::to_string(threads));
    daemon_ = std::make_unique<Process>(install_.Path("tolmarad"));
    ASSERT_TRUE(WaitUntil([&] { return !platform::IsPortFree(port_); }, 10s)) << daemon_->Stderr();
  }

  std::string Journal() const { return ReadFile(install_.Path("standin.journal")); }

  // Every instance made was destroyed, each on the thread that made it and used it.
  void ExpectEachInstanceDestroyedOnItsOwnThread(int threads) {
    const std::string journal = Journal();
    EXPECT_EQ(Count(journal, "init"), threads) << journal;
    EXPECT_EQ(Count(journal, "destroy"), threads) << journal;
    EXPECT_EQ(journal.find("foreign"), std::string::npos) << journal;
  }

  Installation install_;
  int port_;
  std::unique_ptr<Process> daemon_;
};

// Five seconds for one user's lookup; meanwhile everyone else is answered at
// once. The proof does not rest on a clock: all the other answers must have
// arrived while the slow lookup is still running (the module's journal says so).
TEST_F(WorkersTest, ASlowLookupHoldsOnlyItsOwnWorker) {
  UseStandInModule();
  Set("AdoCfg", "CommandTimeout", "20");  // well beyond the slow lookup: it is answered, not run again
  SetRadius("EnableClass", "1");
  SetRadius("EnableIPAddr", "1");
  StartDaemon(2);
  RawRadiusClient slow(port_, kSecret), others(port_, kSecret);
  slow.SendPap("sleep5000", "sleep5000-secret");
  ASSERT_TRUE(WaitUntil([&] { return Journal().find("slow sleep5000 started") != std::string::npos; }, 5s));

  std::chrono::milliseconds slowest{0};
  for (int n = 0; n < 20; ++n) {
    const std::string user = "user" + std::to_string(n);
    const bool right = n % 2 == 0;
    const auto sent = std::chrono::steady_clock::now();
    others.SendPap(user, right ? user + "-secret" : "wrong");
    const auto answer = others.Receive(2s);
    ASSERT_TRUE(answer) << user;
    slowest = std::max(slowest, std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent));
    EXPECT_EQ(answer->code, right ? radius_code::kAccessAccept : radius_code::kAccessReject) << user;
    if (right) {
      EXPECT_EQ(answer->class_value, "class-" + user);
    }
  }
  EXPECT_EQ(Journal().find("slow sleep5000 done"), std::string::npos) << "the other answers came while it was pending";
  EXPECT_FALSE(slow.Receive(0ms)) << "the slow answer came before the others";
  RecordProperty("slowest_other_answer_ms", static_cast<int>(slowest.count()));
  EXPECT_LT(slowest, 1000ms) << "goal 100 ms; the budget is generous for loaded machines";

  const auto slow_answer = slow.Receive(15s);
  ASSERT_TRUE(slow_answer);
  EXPECT_EQ(slow_answer->code, radius_code::kAccessAccept);
}

enum class StopBy { kEvent, kSignal };

void AskToStop(StopBy how, Process& daemon) {
  if (how == StopBy::kEvent) ASSERT_EQ(platform::NamedEvent::Set(names::kDaemonEvent), platform::EventOpenResult::kSet);
  else daemon.Kill(SIGTERM);
}

// The request a worker holds when the stop comes is answered, not dropped.
TEST_F(WorkersTest, TheStopLetsEachWorkerFinishTheRequestInHand) {
  UseStandInModule();
  for (StopBy how : {StopBy::kEvent, StopBy::kSignal}) {
    SCOPED_TRACE(how == StopBy::kEvent ? "stop event" : "SIGTERM");
    ::unlink(install_.Path("standin.journal").c_str());
    StartDaemon(3);
    RawRadiusClient client(port_, kSecret);
    client.SendPap("sleep1500", "sleep1500-secret");
    ASSERT_TRUE(WaitUntil([&] { return Journal().find("slow sleep1500 started") != std::string::npos; }, 5s));
    AskToStop(how, *daemon_);
    const auto answer = client.Receive(4s);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->code, radius_code::kAccessAccept);
    EXPECT_EQ(daemon_->Wait(4s), 0) << daemon_->Stderr();
    ExpectEachInstanceDestroyedOnItsOwnThread(3);
  }
}

// A lookup that outlasts the console's time-out (a database that went silent)
// does not hold the stop: the daemon is gone and its names free within 4 s, the
// idle worker's instance destroyed, and the next daemon starts on the same port.
TEST_F(WorkersTest, ALookupThatOutlastsTheStopDoesNotHoldIt) {
  UseStandInModule();
  int stops = 0;
  for (StopBy how : {StopBy::kEvent, StopBy::kSignal}) {
    SCOPED_TRACE(how == StopBy::kEvent ? "stop event" : "SIGTERM");
    ::unlink(install_.Path("standin.journal").c_str());
    StartDaemon(2);
    RawRadiusClient client(port_, kSecret);
    client.SendPap("sleep60000", "sleep60000-secret");
    ASSERT_TRUE(WaitUntil([&] { return Journal().find("slow sleep60000 started") != std::string::npos; }, 5s));
    const auto asked = std::chrono::steady_clock::now();
    AskToStop(how, *daemon_);
    EXPECT_EQ(daemon_->Wait(4s), 0) << daemon_->Stderr();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 4s);
    EXPECT_FALSE(platform::NamedMutex::Exists(names::kDaemonMutex));
    const std::string journal = Journal();
    EXPECT_EQ(Count(journal, "init"), 2) << journal;
    EXPECT_EQ(Count(journal, "destroy"), 1) << "the idle worker's instance is destroyed\n" << journal;
    const std::string log = ReadFile(install_.TodaysLogPath());
    int warnings = 0;
    for (size_t at = 0; (at = log.find("a worker has not ended 2500 ms after the stop", at)) != std::string::npos; ++at)
      ++warnings;
    EXPECT_EQ(warnings, ++stops) << log;
  }
  StartDaemon(2);
  RawRadiusClient client(port_, kSecret);
  client.SendPap("alice", "alice-secret");
  const auto answer = client.Receive(4s);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->code, radius_code::kAccessAccept);
}

// Floods the daemon's port from several sockets until told to stop.
class Flood {
 public:
  explicit Flood(int port) {
    for (int n = 0; n < 2; ++n) senders_.emplace_back([this, port] { Send(port); });
  }
  ~Flood() {
    done_ = true;
    for (std::thread& sender : senders_) sender.join();
  }
  long long sent() const { return sent_; }

 private:
  void Send(int port) {
    RawRadiusClient client(port, kSecret);
    for (int n = 0; !done_; ++n) {
      client.SendPap("user" + std::to_string(n % 100), n % 3 ? "wrong" : "x");
      ++sent_;
      client.Receive(0ms);
    }
  }
  std::atomic<bool> done_{false};
  std::atomic<long long> sent_{0};
  std::vector<std::thread> senders_;
};

TEST_F(WorkersTest, AFloodDoesNotKeepTheDaemonFromStopping) {
  UseStandInModule();
  for (StopBy how : {StopBy::kEvent, StopBy::kSignal}) {
    SCOPED_TRACE(how == StopBy::kEvent ? "stop event" : "SIGTERM");
    ::unlink(install_.Path("standin.journal").c_str());
    StartDaemon(2);
    Flood flood(port_);
    ASSERT_TRUE(WaitUntil([&] { return flood.sent() > 20000; }, 20s));
    AskToStop(how, *daemon_);
    EXPECT_EQ(daemon_->Wait(4s), 0) << daemon_->Stderr();
    EXPECT_FALSE(platform::NamedMutex::Exists(names::kDaemonMutex));
    ExpectEachInstanceDestroyedOnItsOwnThread(2);
  }
}

// A worker whose instance cannot be made stops the start: the reason is that
// worker's own, and the instances the others made are destroyed again.
TEST_F(WorkersTest, AnInstanceThatCannotBeMadeEndsTheStartCleanly) {
  UseStandInModule();
  tolmara::testing::WriteFile(install_.Path("standin.refuse-init"), "");
  SetRadius("Threads", "3");
  Process daemon(install_.Path("tolmarad"));
  EXPECT_EQ(daemon.Wait(10s), 1);
  EXPECT_NE(daemon.Stderr().find("module init failed: init refused"), std::string::npos) << daemon.Stderr();
  EXPECT_FALSE(platform::NamedMutex::Exists(names::kDaemonMutex));
  ExpectEachInstanceDestroyedOnItsOwnThread(1);
}

// What radclient -x printed, as one line per answer: the user asked about, the
// answer's code and its attributes, in the order the requests were sent.
std::vector<std::string> AnswersFromRadclient(const std::string& output) {
  std::vector<std::string> answers;
  std::istringstream lines(output);
  std::string line, user;
  bool in_answer = false;
  while (std::getline(lines, line)) {
    if (line.rfind("Sent ", 0) == 0) {
      in_answer = false;
    } else if (line.rfind("Received ", 0) == 0) {
      answers.push_back(user + " " + line.substr(9, line.find(" Id ") - 9));
      in_answer = true;
    } else if (!in_answer && line.rfind("\tUser-Name = ", 0) == 0) {
      user = line.substr(13);
    } else if (in_answer && line.rfind("\t", 0) == 0 && line.rfind("\tMessage-Authenticator", 0) != 0) {
      answers.back() += "," + line.substr(1);
    }
  }
  return answers;
}

std::string Hex(const std::string& text) {
  std::string hex = "0x";
  char digits[3];
  for (unsigned char c : text) std::snprintf(digits, sizeof digits, "%02x", c), hex += digits;
  return hex;
}

// Several radclient processes at once against the real module on SQLite: every
// answer is the one for its own request, reply values included.
TEST_F(WorkersTest, ManyClientsAtOnceEachGetTheirOwnAnswers) {
  if (::system("command -v radclient >/dev/null") != 0) GTEST_SKIP() << "radclient missing";
  constexpr int kUsers = 60, kClients = 4;
  std::string sql = "create table users (username text, password text, class text, reply text, challenge text,"
                    " mobile integer, ipaddr text, ipmask text);";
  for (int n = 0; n < kUsers; ++n)
    sql += "insert into users values ('user" + std::to_string(n) + "', 'pw-" + std::to_string(n * 7919) + "', 'group-" +
           std::to_string(n) + "', null, null, null, '10.20.0." + std::to_string(n) + "', '255.255.0.0');";
  ::unlink(install_.Path("users.db").c_str());
  tolmara::testing::CreateSqliteDatabase(install_.Path("users.db"), sql);
  SetRadius("EnableClass", "1");
  SetRadius("EnableIPAddr", "1");

  for (const char* method : {"pap", "chap"}) {
    SCOPED_TRACE(method);
    SetRadius("AuthMethod", method);
    StartDaemon(4);
    const std::string password_attribute = std::string(method) == "pap" ? "User-Password" : "CHAP-Password";
    std::vector<std::unique_ptr<Process>> clients;
    std::vector<std::vector<std::string>> expected(kClients);
    for (int c = 0; c < kClients; ++c) {
      std::string requests;
      for (int r = 0; r < kUsers; ++r) {
        const int n = (r * 13 + c * 17) % kUsers;  // each client its own order
        const std::string user = "user" + std::to_string(n);
        const bool right = (r + c) % 3 != 0;
        requests += "User-Name = \"" + user + "\", " + password_attribute + " = \"" +
                    (right ? "pw-" : "bad-") + std::to_string(n * 7919) + "\"\n\n";
        expected[c].push_back("\"" + user + "\" " +
                              (right ? "Access-Accept,Class = " + Hex("group-" + std::to_string(n)) +
                                           ",Framed-IP-Address = 10.20.0." + std::to_string(n) +
                                           ",Framed-IP-Netmask = 255.255.0.0"
                                     : "Access-Reject"));
      }
      const std::string file = install_.Path("requests" + std::to_string(c));
      tolmara::testing::WriteFile(file, requests);
      clients.push_back(std::make_unique<Process>(
          "/usr/bin/radclient",
          std::vector<std::string>{"-x", "-r", "3", "-t", "5", "-f", file, "127.0.0.1:" + std::to_string(port_), "auth",
                                   kSecret}));
    }
    for (int c = 0; c < kClients; ++c) {
      ASSERT_NE(clients[c]->Wait(60s), -1000) << "radclient did not finish";  // 1 after a reject
      const std::vector<std::string> answers = AnswersFromRadclient(clients[c]->Stdout());
      ASSERT_EQ(answers.size(), expected[c].size()) << "client " << c << ":\n" << clients[c]->Stdout();
      for (size_t r = 0; r < answers.size(); ++r) EXPECT_EQ(answers[r], expected[c][r]) << "client " << c;
    }
    AskToStop(StopBy::kEvent, *daemon_);
    EXPECT_EQ(daemon_->Wait(4s), 0);
  }
}


// The steady clock's milliseconds at which the stand-in began USER's slow lookup; -1 before.
long long LookupStart(const std::string& journal, const std::string& user) {
  const std::string mark = "slow " + user + " started at ";
  const size_t at = journal.find(mark);
  return at == std::string::npos ? -1 : std::atoll(journal.c_str() + at + mark.size());
}

long long SteadyMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The threads of the daemon at rest, once it has answered: the main thread, the
// watch, the workers (and a sanitizer's own thread where there is one).
int IdleThreadsOf(Process& daemon, int port) {
  RawRadiusClient client(port, kSecret);
  client.SendStatusServer();
  EXPECT_TRUE(client.Receive(2s));
  return ThreadsOf(daemon.pid());
}

// Five users at once whose lookups never come back (a database that went
// silent): each gets Access-Reject within the deadline of its lookups, the
// workers held in them are replaced, so that Status-Server and quick users are
// answered meanwhile, and the log names the reason.
TEST_F(WorkersTest, LookupsThatNeverReturnAreRejectedAtTheDeadlineWhileOthersAreAnswered) {
  UseStandInModule();
  Set("AdoCfg", "CommandTimeout", "1");
  StartDaemon(2);
  const int idle_threads = IdleThreadsOf(*daemon_, port_);
  std::vector<std::unique_ptr<RawRadiusClient>> stuck;
  const long long sent = SteadyMilliseconds();
  for (int n = 0; n < 5; ++n) {
    stuck.push_back(std::make_unique<RawRadiusClient>(port_, kSecret));
    stuck.back()->SendPap("sleep6000" + std::to_string(n), "x",
                          {{attribute::kNasIdentifier, "nas-7"}, {attribute::kCallingStationId, "00-11-22"}});
  }
  RawRadiusClient other(port_, kSecret);
  for (int round = 0; round < 8; ++round) {
    const auto asked = std::chrono::steady_clock::now();
    other.SendStatusServer();
    const auto alive = other.Receive(1s);
    ASSERT_TRUE(alive) << "Status-Server unanswered in round " << round << ReadFile(install_.TodaysLogPath()) << Journal();
    EXPECT_EQ(alive->code, radius_code::kAccessAccept);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
    std::this_thread::sleep_for(100ms);
  }
  other.SendPap("alice", "alice-secret");
  const auto quick = other.Receive(1s);
  ASSERT_TRUE(quick);
  EXPECT_EQ(quick->code, radius_code::kAccessAccept);

  for (int n = 0; n < 5; ++n) {
    const auto answer = stuck[n]->Receive(3s);
    const long long answered = SteadyMilliseconds();
    ASSERT_TRUE(answer) << n;
    EXPECT_EQ(answer->code, radius_code::kAccessReject) << n;
    const long long started = LookupStart(Journal(), "sleep6000" + std::to_string(n));
    ASSERT_GE(started, 0) << Journal();
    EXPECT_LE(answered - started, 1500) << "CommandTimeout + 0.5 s after its lookups began";
    EXPECT_LE(answered - sent, 2500) << "however long it waited for a worker";
  }
  EXPECT_LE(ThreadsOf(daemon_->pid()), idle_threads + 8) << "at most 3 x 2 + 2 held beside the two workers";
  const std::string log = ReadFile(install_.TodaysLogPath());
  EXPECT_NE(log.find("Access-Reject for sleep60003 from 127.0.0.1 NAS-Identifier=\"nas-7\" Calling-Station-Id=\"00-11-22\": "
                     "deadline missed"),
            std::string::npos)
      << log;
}

// However many lookups hang, the threads stay bounded: past the bound no lookup
// starts, requests are rejected at once, and Status-Server is still answered.
TEST_F(WorkersTest, HeldWorkersAreBoundedAndTheRestAnswerAtOnce) {
  UseStandInModule();
  Set("AdoCfg", "CommandTimeout", "1");
  StartDaemon(2);
  const int idle_threads = IdleThreadsOf(*daemon_, port_);
  RawRadiusClient client(port_, kSecret);
  int most_threads = 0;
  for (int n = 0; n < 40; ++n) {
    client.SendPap("sleep3000-" + std::to_string(n), "x");  // three seconds each
    std::this_thread::sleep_for(60ms);
    most_threads = std::max(most_threads, ThreadsOf(daemon_->pid()));
  }
  EXPECT_LE(most_threads, idle_threads + 8);
  int answered = 0;
  while (client.Receive(2s)) ++answered;
  EXPECT_EQ(answered, 40) << "every request gets its Access-Reject";
  RawRadiusClient other(port_, kSecret);
  other.SendStatusServer();
  EXPECT_TRUE(other.Receive(1s));
  EXPECT_NE(ReadFile(install_.TodaysLogPath()).find(": database unavailable"), std::string::npos)
      << "with every held worker taken, lookups are refused at once";
  // Once the lookups return, the held workers end and the pool is back to its size.
  EXPECT_TRUE(WaitUntil([&] { return ThreadsOf(daemon_->pid()) <= idle_threads; }, 10s)) << ThreadsOf(daemon_->pid());
  other.SendPap("alice", "alice-secret");
  const auto answer = other.Receive(2s);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->code, radius_code::kAccessAccept);
}

}  // namespace
}  // namespace tolmara::daemon
