// The keeper's check interval from its environment variable.
#include "keeper/check_interval.h"

#include <gtest/gtest.h>

namespace tolmara::keeper {
namespace {

using std::chrono::milliseconds;

TEST(CheckIntervalTest, TakesWholeMillisecondsUpToAnHourAndOtherwiseTheDefault) {
  // 1 and 3600000 are the inclusive ends of the range, and 0 and 3600001 fall just outside it;
  // null is the unset variable and "" the empty one.
  const struct {
    const char* text;
    milliseconds expected;
  } cases[] = {
      {nullptr, milliseconds(10000)}, {"", milliseconds(10000)},       {"250", milliseconds(250)},
      {"1", milliseconds(1)},         {"3600000", milliseconds(3600000)}, {"3600001", milliseconds(10000)},
      {"0", milliseconds(10000)},     {"-5", milliseconds(10000)},     {" 250", milliseconds(10000)},
      {"250ms", milliseconds(10000)}, {"99999999999999999999", milliseconds(10000)},
  };
  // The streamed text names the failing case, with "(unset)" standing for the null pointer.
  for (const auto& c : cases) EXPECT_EQ(ParseCheckInterval(c.text), c.expected) << (c.text ? c.text : "(unset)");
}

}  // namespace
}  // namespace tolmara::keeper
