// The deadline rule of base/clock.h.
#include <gtest/gtest.h>

#include <chrono>

#include "base/clock.h"

namespace {

using namespace std::chrono_literals;

TEST(MsLeft, RoundsUpAndNeverGoesBelowZero) {
  const TClock::time_point now{};
  const struct {
    TClock::duration Until;
    int Expected;
  } cases[] = {
      {0ms, 0},
      {-5ms, 0},                 // passed
      {1us, 1},                  // a part of a millisecond is a whole one: no wait ends early
      {1ms, 1},
      {1001us, 2},
      {std::chrono::seconds(3), 3000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::chrono::duration_cast<std::chrono::microseconds>(c.Until).count());
    EXPECT_EQ(MsLeft(now + c.Until, now), c.Expected);
  }
}

}  // namespace
