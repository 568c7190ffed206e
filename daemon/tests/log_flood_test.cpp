// The staged daemon's log under a flood of Access-Rejects: a full day's file is
// set aside with its lines kept, the parts kept are bounded, and the lines one
// address causes are counted rather than written once its share is used.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include "daemon/tests/raw_radius_client.h"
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

// Two loopback source addresses, two clients to the daemon.
constexpr uint32_t kFirst = 0x7F000001, kSecond = 0x7F000002;

// The flood of the review: unsigned, with a name of 253 backslashes, each logged as
// \x5c (about 1,100 bytes a line).
void Flood(RawRadiusClient& client, int requests) {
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
  RawRadiusClient client(daemon.port(), testing::kSecret, kFirst);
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
  RawRadiusClient flooder(daemon.port(), testing::kSecret, kFirst), other(daemon.port(), testing::kSecret, kSecond);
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
