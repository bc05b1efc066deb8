// The tests' one wait on the main thread: run the loop a test drives until a condition holds or
// a bound passes. The loop is the main thread's queued calls where no toolkit runs; a window's
// driver hands in its own (the Win32 message loop, Qt's event loop), and the rule for the
// deadline and the slices stays the same for all of them.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>

#include "base/clock.h"
#include "platform/thread/main_thread.h"

namespace testpump {

constexpr std::chrono::milliseconds kWaitLimit{5000};  // generous: a loaded CI machine, or Wine
constexpr std::chrono::milliseconds kSlice{20};        // Done is asked again at least this often
constexpr std::chrono::milliseconds kSettle{150};      // NothingHappensFor's span; see there

// Runs the loop's pending events, waiting up to the given span for one to come; it may return
// as soon as something ran.
using TRunEvents = std::function<void(std::chrono::milliseconds)>;

// The main thread's queued calls, where no toolkit loop runs (the session and form suites).
inline void RunQueuedCalls(std::chrono::milliseconds Span) { mainthread::WaitAndRunPendingCalls(Span); }

// Runs Run's events until Done() holds; false when Limit passed first. Done is asked before the
// first slice and after the last one.
inline bool PumpUntil(const std::function<bool()>& Done, std::chrono::milliseconds Limit = kWaitLimit,
                      const TRunEvents& Run = RunQueuedCalls) {
  const auto end = TClock::now() + Limit;
  while (!Done()) {
    const std::chrono::milliseconds left{MsLeft(end)};
    if (left.count() == 0) return false;
    Run(std::min(left, kSlice));
  }
  return true;
}

// For a test whose point is that nothing more happens (no second end notice, no late
// delivery): runs Run's events for Span and returns whether Happened() stayed false all along.
// It shows an absence for the span only, so the test first waits for every event it does expect
// (PumpUntil), and Happened names the one that must not follow.
inline bool NothingHappensFor(const std::function<bool()>& Happened, std::chrono::milliseconds Span = kSettle,
                              const TRunEvents& Run = RunQueuedCalls) {
  return !PumpUntil(Happened, Span, Run);
}

}  // namespace testpump
