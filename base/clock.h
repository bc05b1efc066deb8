// The one deadline rule, below every layer: the clock every wait measures by, and the
// milliseconds a wait is given until a deadline. Any thread.
#pragma once

#include <chrono>

using TClock = std::chrono::steady_clock;

// Milliseconds left until Deadline, rounded up so that no wait ends before it; never below 0.
inline int MsLeft(TClock::time_point Deadline, TClock::time_point Now = TClock::now()) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(Deadline - Now).count();
  return left > 0 ? static_cast<int>(left) : 0;
}
