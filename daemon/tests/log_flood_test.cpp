// The staged daemon's log under a flood of Access-Rejects: a full day's file is
// set aside with its lines kept, the parts kept are bounded, and the lines one
// address causes are counted rather than written once its share is used.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include "daemon/tests/staged_daemon.h"
#include "radius_requests.h"
#include "testsupport/test_support.h"

namespace tolmara::daemon {
namespace {

using namespace std::chrono_literals;
using testing::Password;
using testing::Request;
using tolmara::testing::ReadFile;
using tolmara::testing::WaitUntil;

// A UDP socket on loopback address FROM (127.0.0.1, 127.0.0.2 ...) talking to PORT.
class LoopbackClient {
 public:
  LoopbackClient(uint32_t from, int port) : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(from);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    server.sin_port = htons(static_cast<uint16_t>(port));
    ::connect(fd_, reinterpret_cast<sockaddr*>(&server), sizeof server);
  }
  ~LoopbackClient() { ::close(fd_); }
  // The code of the answer to DATAGRAM; 0 for none.
  int CodeOf(const std::string& datagram) {
    ::send(fd_, datagram.data(), datagram.size(), 0);
    pollfd readable{fd_, POLLIN, 0};
    if (::poll(&readable, 1, 2000) != 1) return 0;
    char answer[4096];
    return ::recv(fd_, answer, sizeof answer, 0) > 0 ? static_cast<uint8_t>(answer[0]) : 0;
  }

 private:
  int fd_;
};

constexpr uint32_t kFirst = 0x7F000001, kSecond = 0x7F000002;

// The flood of the review: unsigned, with a name of 253 backslashes, each logged as
// \x5c (about 1,100 bytes a line).
void Flood(LoopbackClient& client, int requests) {
  for (int n = 0; n < requests; ++n) {
    const auto id = static_cast<uint8_t>(n);
    client.CodeOf(Request(radius_code::kAccessRequest, id, {{attribute::kUserName, std::string(253, '\\')},
                                                            Password("x", id)}, false));
  }
}

std::string DayFile(StagedDaemon& daemon, int part) {
  const std::time_t now = std::time(nullptr);
  std::tm day{};
  ::localtime_r(&now, &day);
  char name[64];
  if (part == 0) std::snprintf(name, sizeof name, "log/%04d%02d%02d.log", day.tm_year + 1900, day.tm_mon + 1, day.tm_mday);
  else std::snprintf(name, sizeof name, "log/%04d%02d%02d.%d.log", day.tm_year + 1900, day.tm_mon + 1, day.tm_mday, part);
  return daemon.Path(name);
}

TEST(LogFloodTest, AFullDaysFileIsSetAsideWithItsLinesAndThePartsAreBounded) {
  StagedDaemon daemon;
  daemon.Configure("[Radius]\n", "[Radius]\nLogMaxSize = 40000\nLogKeptParts = 2\nLogLinesPerSource = 100000\n");
  ASSERT_TRUE(daemon.Start());
  LoopbackClient client(kFirst, daemon.port());
  EXPECT_EQ(client.CodeOf(Request(radius_code::kAccessRequest, 200, {{attribute::kUserName, "alice"},
                                                                     Password("alice-secret", 200)}, false)),
            radius_code::kAccessAccept);
  Flood(client, 40);  // about 44,000 bytes: one file set aside
  ASSERT_TRUE(WaitUntil([&] { return tolmara::testing::FileExists(DayFile(daemon, 1)); }, 2s));
  EXPECT_TRUE(Has(ReadFile(DayFile(daemon, 1)), "Access-Accept for alice from 127.0.0.1")) << "the earlier lines kept";
  EXPECT_TRUE(Has(ReadFile(DayFile(daemon, 0)), "log file reached Radius/LogMaxSize = 40000 bytes; its earlier lines are in "));

  Flood(client, 200);  // five more files' worth: only two parts stay beside the day's file
  daemon.Stop();
  EXPECT_TRUE(tolmara::testing::FileExists(DayFile(daemon, 2)));
  EXPECT_FALSE(tolmara::testing::FileExists(DayFile(daemon, 3)));
  for (int part = 0; part <= 2; ++part)
    EXPECT_LE(std::filesystem::file_size(DayFile(daemon, part)), 40000u + 4 * 1200u) << "part " << part;
  EXPECT_FALSE(Has(daemon.Log(), "[ERR]"));
}

TEST(LogFloodTest, OneAddressFillsOnlyItsShareOfTheLogAndTheRestIsCounted) {
  StagedDaemon daemon;
  daemon.Configure("[Radius]\n", "[Radius]\nLogLinesPerSource = 5\nLogSourceInterval = 1\n");
  ASSERT_TRUE(daemon.Start());
  LoopbackClient flooder(kFirst, daemon.port()), other(kSecond, daemon.port());
  Flood(flooder, 50);
  EXPECT_EQ(other.CodeOf(Request(radius_code::kAccessRequest, 1, {{attribute::kUserName, "bob"}, Password("wrong", 1)},
                                 false)),
            radius_code::kAccessReject);
  EXPECT_EQ(flooder.CodeOf(Request(radius_code::kAccessRequest, 200, {{attribute::kUserName, "alice"},
                                                                     Password("alice-secret", 200)}, false)),
            radius_code::kAccessAccept) << "answered as ever";
  ASSERT_TRUE(WaitUntil([&] { return Has(daemon.Log(), "left out in 1 s"); }, 3s)) << daemon.Log();
  daemon.Stop();
  const std::string log = daemon.Log();
  EXPECT_TRUE(Has(log, "[WARNING] [tolmarad] [radius] 45 Access-Reject lines for requests from 127.0.0.1 left out in "
                       "1 s\n"))
      << log;
  EXPECT_TRUE(Has(log, "Access-Reject for bob from 127.0.0.2: ")) << "another address keeps its own share";
  EXPECT_TRUE(Has(log, "Access-Accept for alice from 127.0.0.1")) << "accepts are never left out";
  size_t flood_lines = 0;
  for (size_t at = log.find("Access-Reject for \\x5c"); at != std::string::npos; at = log.find("Access-Reject for \\x5c", at + 1))
    ++flood_lines;
  EXPECT_EQ(flood_lines, 5u);
}

}  // namespace
}  // namespace tolmara::daemon
