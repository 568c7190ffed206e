#include <gtest/gtest.h>

#include "daemon/source_throttle.h"

namespace tolmara::daemon {
namespace {

using namespace std::chrono_literals;
const SourceThrottle::Clock::time_point kStart{};

TEST(SourceThrottleTest, EachSourceGetsItsLinesPerIntervalAndThenAFreshShare) {
  SourceThrottle throttle(2, 60s);
  EXPECT_TRUE(throttle.Admit("192.0.2.1", kStart));
  EXPECT_TRUE(throttle.Admit("192.0.2.1", kStart + 1s));
  EXPECT_TRUE(throttle.Admit("192.0.2.2", kStart + 2s)) << "another address has its own share";
  EXPECT_TRUE(throttle.Admit("192.0.2.1", kStart + 60s)) << "a new interval";
}

// Far more addresses than it follows (as spoofed sources give): the memory stays
// bounded, and the addresses beyond share one account.
TEST(SourceThrottleTest, AFloodOfAddressesStaysBounded) {
  SourceThrottle throttle(1, 60s);
  int admitted = 0;
  for (int n = 0; n < 3 * static_cast<int>(SourceThrottle::kMaxSources); ++n)
    admitted += throttle.Admit("10.0." + std::to_string(n / 256) + "." + std::to_string(n % 256), kStart + 1s) ? 1 : 0;
  EXPECT_EQ(throttle.followed(), SourceThrottle::kMaxSources);
  EXPECT_EQ(admitted, static_cast<int>(SourceThrottle::kMaxSources) + 1);
}

}  // namespace
}  // namespace tolmara::daemon
