// The thread facility: RunOnMainThread from the main thread and from others, the wake hook, the
// loop thread's stop, quiet end and release. The test's main thread is the main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/thread/loop_thread.h"
#include "platform/thread/main_thread.h"
#include "tests/support/queued_calls.h"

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

// Each cycle counts its start and then holds until the test lets it end, so the test knows
// which cycle runs when it asks for the stop.
class TGatedThread : public TLoopThread {
 public:
  TGatedThread() { Start(); }

  // Test thread.
  bool WaitStarted(int N) {
    std::unique_lock<std::mutex> Lock(Mutex_);
    return Changed_.wait_for(Lock, kLimit, [&] { return Started_ >= N; });
  }
  void LetEnd(int UpTo) {
    {
      std::lock_guard<std::mutex> Lock(Mutex_);
      MayEnd_ = UpTo;
    }
    Changed_.notify_all();
  }
  int Started() {
    std::lock_guard<std::mutex> Lock(Mutex_);
    return Started_;
  }
  int Ended() {
    std::lock_guard<std::mutex> Lock(Mutex_);
    return Ended_;
  }

 protected:
  void Cycle() override {
    std::unique_lock<std::mutex> Lock(Mutex_);
    const int N = ++Started_;
    Changed_.notify_all();
    Changed_.wait(Lock, [&] { return MayEnd_ >= N; });
    ++Ended_;
  }

 private:
  std::mutex Mutex_;
  std::condition_variable Changed_;
  int Started_ = 0, Ended_ = 0, MayEnd_ = 0;  // guarded by Mutex_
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

// The main thread runs nothing until the call is queued, so the caller cannot yet have seen the
// call's effect; a caller that did not wait would return without it.
TEST(RunOnMainThread, FromAnotherThreadRunsOnMainAndWaits) {
  TQueuedCalls Queued;
  std::atomic<bool> RanOnMain{false};
  int Effect = 0;                          // written by the call, read by the caller after it
  std::atomic<int> SeenOnReturn{-1};       // what the caller saw when RunOnMainThread returned
  std::thread Other([&] {
    RunOnMainThread([&] {
      RanOnMain = mainthread::IsMainThread();
      Effect = 1;
    });
    SeenOnReturn = Effect;
  });
  ASSERT_TRUE(Queued.WaitFor(1));
  EXPECT_EQ(SeenOnReturn, -1) << "the caller returned before the main thread ran its call";
  EXPECT_TRUE(WaitFor([&] { return SeenOnReturn.load() != -1; }));
  Other.join();
  EXPECT_TRUE(RanOnMain);
  EXPECT_EQ(SeenOnReturn, 1) << "the caller must wait until the main thread has run the call";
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
  TQueuedCalls Queued;
  std::atomic<bool> Ran{false}, RanOffMain{false};
  std::thread Caller([&] {
    RunOnMainThread([&] {
      RanOffMain = !mainthread::IsMainThread();
      Ran = true;
    });
  });
  ASSERT_TRUE(Queued.WaitFor(1));
  // The call waits in the queue; another thread asking to run the queue runs nothing.
  std::thread Stranger([] {
    mainthread::RunPendingCalls();
    mainthread::WaitAndRunPendingCalls(0ms);
  });
  Stranger.join();
  EXPECT_FALSE(Ran) << "a thread other than the main one ran a queued call";
  EXPECT_TRUE(WaitFor([&] { return Ran.load(); }));
  Caller.join();
  EXPECT_FALSE(RanOffMain);
}

// The stop comes while the third cycle holds: that cycle runs on to its end, and no fourth starts.
TEST(LoopThread, CyclesUntilStopRequested) {
  auto T = std::make_unique<TGatedThread>();
  for (int N = 1; N <= 2; ++N) {
    ASSERT_TRUE(T->WaitStarted(N));
    T->LetEnd(N);
  }
  ASSERT_TRUE(T->WaitStarted(3));
  EXPECT_FALSE(T->Finished());
  RequestStop(*T);
  EXPECT_TRUE(T->StopRequested());
  EXPECT_FALSE(T->Finished()) << "the stop must not cut the cycle in progress short";
  T->LetEnd(3);
  EXPECT_TRUE(WaitFor([&] { return T->Finished() || T->Started() > 3; }));
  EXPECT_EQ(T->Started(), 3) << "no cycle may start after the stop";
  EXPECT_EQ(T->Ended(), 3) << "the cycle in progress runs on to its end";
  T->LetEnd(1 << 30);  // whatever went wrong, the release below must not wait for ever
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
  // The thread waits in its first hand-over; a release that did not run the call would never end.
  TQueuedCalls Queued;
  std::atomic<int> Handed{0}, OffMain{0};
  auto T = std::make_unique<THandingThread>(Handed, OffMain);
  ASSERT_TRUE(Queued.WaitFor(1));
  RequestStop(*T);
  std::mutex Mutex;
  std::condition_variable Changed;
  bool Released = false;  // guarded by Mutex
  std::thread Watchdog([&] {
    std::unique_lock<std::mutex> Lock(Mutex);
    // A deadlock: end the run rather than hang it.
    if (!Changed.wait_for(Lock, kLimit, [&] { return Released; })) std::abort();
  });
  ReleaseThread(std::move(T));
  {
    std::lock_guard<std::mutex> Lock(Mutex);
    Released = true;
  }
  Changed.notify_all();
  Watchdog.join();
  EXPECT_EQ(Handed, 1) << "the call the thread was waiting on must have run, and no cycle after the stop";
  EXPECT_EQ(OffMain, 0);
}

}  // namespace
