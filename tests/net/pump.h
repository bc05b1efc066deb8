// Main-thread helpers of the connection tests: run queued deliveries until a condition holds or
// a bound passes, and record events as escaped text.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/thread/main_thread.h"

namespace testpump {

constexpr std::chrono::milliseconds kWaitLimit{5000};  // generous: a loaded CI machine, or Wine
constexpr std::chrono::milliseconds kSettle{150};      // long enough for a wrong event to arrive

// Runs queued calls until Done() holds; false when Limit passed first.
inline bool PumpUntil(const std::function<bool()>& Done,
                      std::chrono::milliseconds Limit = kWaitLimit) {
  auto end = std::chrono::steady_clock::now() + Limit;
  while (!Done()) {
    auto now = std::chrono::steady_clock::now();
    if (now >= end) return false;
    mainthread::WaitAndRunPendingCalls(
        std::min(std::chrono::duration_cast<std::chrono::milliseconds>(end - now),
                 std::chrono::milliseconds(50)));
  }
  return true;
}

// Runs queued calls for a while, to let an event that should not come show itself.
inline void PumpFor(std::chrono::milliseconds Span = kSettle) {
  PumpUntil([] { return false; }, Span);
}

}  // namespace testpump
