// The thread facility: RunOnMainThread from the main thread and from others, the wake hook, the
// loop thread's stop, quiet end and release. The test's main thread is the main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include "platform/thread/loop_thread.h"
#include "platform/thread/main_thread.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kLimit = 5000ms;

class TCountingThread : public TLoopThread {
 public:
  explicit TCountingThread(int ThrowAt = -1) : ThrowAt_(ThrowAt) { Start(); }
  std::atomic<int> Cycles{0};

 protected:
  void Cycle() override {
    int N = ++Cycles;
    if (N == ThrowAt_) throw std::runtime_error("cycle failed");
    std::this_thread::sleep_for(1ms);
  }

 private:
  const int ThrowAt_;
};

// Each cycle hands one call to the main thread and waits for it, as the reader does.
class THandingThread : public TLoopThread {
 public:
  THandingThread(std::atomic<int>& Handed, std::atomic<int>& OffMain)
      : Handed_(Handed), OffMain_(OffMain) {
    Start();
  }

 protected:
  void Cycle() override {
    RunOnMainThread([this] {
      if (!mainthread::IsMainThread()) ++OffMain_;
      ++Handed_;
    });
  }

 private:
  std::atomic<int>& Handed_;
  std::atomic<int>& OffMain_;
};

bool WaitFor(const std::function<bool()>& Done) {
  auto End = std::chrono::steady_clock::now() + kLimit;
  while (!Done()) {
    if (std::chrono::steady_clock::now() >= End) return false;
    mainthread::WaitAndRunPendingCalls(20ms);
  }
  return true;
}

TEST(RunOnMainThread, OnTheMainThreadRunsAtOnce) {
  bool Ran = false;
  RunOnMainThread([&] { Ran = true; });
  EXPECT_TRUE(Ran);
  EXPECT_TRUE(mainthread::IsMainThread());
}

TEST(RunOnMainThread, FromAnotherThreadRunsOnMainAndWaits) {
  std::atomic<bool> RanOnMain{false}, Returned{false};
  std::thread Other([&] {
    RunOnMainThread([&] { RanOnMain = mainthread::IsMainThread(); });
    Returned = true;
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(Returned) << "the caller must wait until the main thread has run the call";
  EXPECT_TRUE(WaitFor([&] { return Returned.load(); }));
  Other.join();
  EXPECT_TRUE(RanOnMain);
}

TEST(RunOnMainThread, RethrowsInTheCaller) {
  std::atomic<int> Caught{0};
  std::thread Other([&] {
    try {
      RunOnMainThread([] { throw std::out_of_range("from the handler"); });
    } catch (const std::out_of_range& E) {
      if (std::string(E.what()) == "from the handler") Caught = 1;
    } catch (...) {
      Caught = 2;
    }
  });
  EXPECT_TRUE(WaitFor([&] { return Caught.load() != 0; }));
  Other.join();
  EXPECT_EQ(Caught, 1) << "the exception must keep its class and message";
}

TEST(RunOnMainThread, WakeHookRunsForEveryQueuedCall) {
  std::atomic<int> Wakes{0};
  std::atomic<bool> Done{false};
  mainthread::SetWakeHook([&] { ++Wakes; });
  std::thread Other([&] {
    for (int I = 0; I < 3; ++I) RunOnMainThread([] {});
    Done = true;
  });
  EXPECT_TRUE(WaitFor([&] { return Done.load(); }));
  Other.join();
  mainthread::SetWakeHook(nullptr);
  EXPECT_EQ(Wakes, 3);
}

TEST(RunOnMainThread, PendingCallsRunOnlyOnTheMainThread) {
  std::atomic<bool> Queued{false}, Done{false};
  std::thread Caller([&] {
    Queued = true;
    RunOnMainThread([] {});
    Done = true;
  });
  // Another thread asking to run the queue runs nothing.
  std::thread Stranger([&] {
    while (!Queued) std::this_thread::yield();
    std::this_thread::sleep_for(20ms);
    mainthread::RunPendingCalls();
  });
  Stranger.join();
  EXPECT_FALSE(Done);
  EXPECT_TRUE(WaitFor([&] { return Done.load(); }));
  Caller.join();
}

TEST(LoopThread, CyclesUntilStopRequested) {
  auto T = std::make_unique<TCountingThread>();
  EXPECT_TRUE(WaitFor([&] { return T->Cycles >= 3; }));
  EXPECT_FALSE(T->Finished());
  RequestStop(*T);
  EXPECT_TRUE(T->StopRequested());
  EXPECT_TRUE(WaitFor([&] { return T->Finished(); }));
  int After = T->Cycles;
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(T->Cycles, After) << "no cycle may start after the stop";
  ReleaseThread(std::move(T));
}

TEST(LoopThread, AnExceptionEndsTheThreadQuietly) {
  auto T = std::make_unique<TCountingThread>(2);
  EXPECT_TRUE(WaitFor([&] { return T->Finished(); }));
  EXPECT_EQ(T->Cycles, 2);
  EXPECT_FALSE(T->StopRequested());
  ReleaseThread(std::move(T));
}

TEST(LoopThread, ReleaseOnMainRunsTheThreadsPendingCalls) {
  // The thread is blocked handing a call over; a release that did not run it would never end.
  std::atomic<int> Handed{0}, OffMain{0};
  auto T = std::make_unique<THandingThread>(Handed, OffMain);
  std::this_thread::sleep_for(20ms);
  RequestStop(*T);
  std::atomic<bool> Released{false};
  std::thread Watchdog([&] {
    auto End = std::chrono::steady_clock::now() + kLimit;
    while (!Released && std::chrono::steady_clock::now() < End) std::this_thread::sleep_for(5ms);
    if (!Released) std::abort();  // a deadlock: end the run rather than hang it
  });
  ReleaseThread(std::move(T));
  Released = true;
  Watchdog.join();
  EXPECT_GE(Handed, 1) << "the call the thread was waiting on must have run";
  EXPECT_EQ(OffMain, 0);
}

}  // namespace
