// The outages that database tests stage: a hung server, a crashed one, and a
// port that accepts connections and never answers.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "testsupport/database_servers.h"
#include "testsupport/hung_listener.h"

namespace {

using namespace std::chrono_literals;
using tolmara::testing::DatabaseServer;
using tolmara::testing::HungListener;

// The exit code of COMMAND run through the shell; 124 when `timeout` ended it.
int Run(const std::string& command) {
  const int status = std::system((command + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A client over TCP as the code under test connects, reading SQL from its input.
std::string MariaDbClient(const DatabaseServer& server) {
  return "mariadb --no-defaults --unbuffered -N -B -h 127.0.0.1 -P " + std::to_string(server.port()) + " -u " +
         DatabaseServer::kUser + " -p" + DatabaseServer::kPassword + " " + DatabaseServer::kDatabase;
}

std::string PostgreSqlClient(const DatabaseServer& server) {
  return std::string("env PGPASSWORD=") + DatabaseServer::kPassword + " psql -X -w -A -t -h 127.0.0.1 -p " +
         std::to_string(server.port()) + " -U " + DatabaseServer::kUser + " -d " + DatabaseServer::kDatabase;
}

// A connected socket to 127.0.0.1:PORT, or -1 with errno set.
int Connect(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  const int error = errno;
  ::close(fd);
  errno = error;
  return -1;
}

bool Readable(int fd, int milliseconds) {
  pollfd waiting{fd, POLLIN, 0};
  return ::poll(&waiting, 1, milliseconds) == 1;
}

void CheckOutages(DatabaseServer& server, const std::string& client) {
  const std::string query = "echo 'SELECT 1;' | timeout 2 " + client;
  server.Execute("CREATE TABLE kept (id INT); INSERT INTO kept VALUES (7);");
  ASSERT_EQ(Run(query), 0);

  // A connection opened before the pause hangs as well as a new one.
  const tolmara::testing::TempDir scratch;
  const std::string answers = scratch.File("answers");
  // A client that died early must fail the test, not end it with the servers left running.
  const auto old_pipe_handler = std::signal(SIGPIPE, SIG_IGN);
  FILE* session = ::popen((client + " >'" + answers + "' 2>&1").c_str(), "w");
  ASSERT_NE(session, nullptr);
  const auto answered = [&](const char* text) {
    return tolmara::testing::ReadFile(answers).find(text) != std::string::npos;
  };
  std::fputs("SELECT 11;\n", session);
  std::fflush(session);
  EXPECT_TRUE(tolmara::testing::WaitUntil([&] { return answered("11"); }, 5s));

  server.Pause();
  server.Pause();
  std::fputs("SELECT 22;\n", session);
  std::fflush(session);
  EXPECT_EQ(Run(query), 124);
  EXPECT_FALSE(answered("22"));
  server.Resume();
  EXPECT_EQ(Run(query), 0);
  EXPECT_TRUE(tolmara::testing::WaitUntil([&] { return answered("22"); }, 5s));
  EXPECT_EQ(::pclose(session), 0);
  std::signal(SIGPIPE, old_pipe_handler);

  server.Kill();
  EXPECT_EQ(Connect(server.port()), -1);
  EXPECT_EQ(errno, ECONNREFUSED);
  {
    // The port is free at once for a stand-in.
    HungListener stand_in(server.port());
    const int peer = Connect(server.port());
    EXPECT_GE(peer, 0);
    if (peer >= 0) ::close(peer);
  }
  server.Start();
  ASSERT_EQ(server.unavailable(), "");
  EXPECT_NO_THROW(server.Execute("INSERT INTO kept SELECT id + 1 FROM kept;"));
  EXPECT_EQ(Run(query), 0);

  // Stopping a hung server, and starting it again.
  server.Pause();
  server.Stop();
  EXPECT_EQ(Connect(server.port()), -1);
  server.Start();
  ASSERT_EQ(server.unavailable(), "");
  EXPECT_EQ(Run(query), 0);
  // The destructor after Kill() has nothing left to do.
  server.Kill();
}

TEST(OutageSupportTest, MariaDbPausesAndComesBackAfterAKill) {
  const std::unique_ptr<DatabaseServer> server = tolmara::testing::MakeMariaDb();
  TOLMARA_REQUIRE_SERVER(*server);
  CheckOutages(*server, MariaDbClient(*server));
}

TEST(OutageSupportTest, PostgreSqlPausesAndComesBackAfterAKill) {
  const std::unique_ptr<DatabaseServer> server = tolmara::testing::MakePostgreSql();
  TOLMARA_REQUIRE_SERVER(*server);
  CheckOutages(*server, PostgreSqlClient(*server));
}

TEST(HungListenerTest, AcceptsSaysNothingAndEndsWithEndOfFile) {
  HungListener listener;
  ASSERT_GT(listener.port(), 0);
  const int peer = Connect(listener.port());
  ASSERT_GE(peer, 0);
  EXPECT_TRUE(tolmara::testing::WaitUntil([&] { return listener.accepted() == 1; }, 2s));
  // A client's first words go unread, and no answer comes.
  ASSERT_EQ(::send(peer, "hello", 5, MSG_NOSIGNAL), 5);
  EXPECT_FALSE(Readable(peer, 300));

  listener.Close();
  ASSERT_TRUE(Readable(peer, 2000));
  char byte = 0;
  EXPECT_EQ(::read(peer, &byte, 1), 0);
  ::close(peer);
  EXPECT_EQ(Connect(listener.port()), -1);
  listener.Close();
}

}  // namespace
