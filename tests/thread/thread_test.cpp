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
#include <vector>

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
    int n = ++Cycles;
    if (n == ThrowAt_) throw std::runtime_error("cycle failed");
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
    std::unique_lock<std::mutex> lock(Mutex_);
    return Changed_.wait_for(lock, kLimit, [&] { return Started_ >= N; });
  }
  void LetEnd(int UpTo) {
    {
      std::lock_guard<std::mutex> lock(Mutex_);
      MayEnd_ = UpTo;
    }
    Changed_.notify_all();
  }
  int Started() {
    std::lock_guard<std::mutex> lock(Mutex_);
    return Started_;
  }
  int Ended() {
    std::lock_guard<std::mutex> lock(Mutex_);
    return Ended_;
  }

 protected:
  void Cycle() override {
    std::unique_lock<std::mutex> lock(Mutex_);
    const int n = ++Started_;
    Changed_.notify_all();
    Changed_.wait(lock, [&] { return MayEnd_ >= n; });
    ++Ended_;
  }

 private:
  std::mutex Mutex_;
  std::condition_variable Changed_;
  int Started_ = 0, Ended_ = 0, MayEnd_ = 0;  // guarded by Mutex_
};

bool WaitFor(const std::function<bool()>& Done) {
  auto end = std::chrono::steady_clock::now() + kLimit;
  while (!Done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    mainthread::WaitAndRunPendingCalls(20ms);
  }
  return true;
}

TEST(RunOnMainThread, OnTheMainThreadRunsAtOnce) {
  bool ran = false;
  RunOnMainThread([&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_TRUE(mainthread::IsMainThread());
}

// The main thread runs nothing until the call is queued, so the caller cannot yet have seen the
// call's effect; a caller that did not wait would return without it.
TEST(RunOnMainThread, FromAnotherThreadRunsOnMainAndWaits) {
  TQueuedCalls queued;
  std::atomic<bool> ranOnMain{false};
  int Effect = 0;                          // written by the call, read by the caller after it
  std::atomic<int> seenOnReturn{-1};       // what the caller saw when RunOnMainThread returned
  std::thread other([&] {
    RunOnMainThread([&] {
      ranOnMain = mainthread::IsMainThread();
      Effect = 1;
    });
    seenOnReturn = Effect;
  });
  ASSERT_TRUE(queued.WaitFor(1));
  EXPECT_EQ(seenOnReturn, -1) << "the caller returned before the main thread ran its call";
  EXPECT_TRUE(WaitFor([&] { return seenOnReturn.load() != -1; }));
  other.join();
  EXPECT_TRUE(ranOnMain);
  EXPECT_EQ(seenOnReturn, 1) << "the caller must wait until the main thread has run the call";
}

TEST(RunOnMainThread, RethrowsInTheCaller) {
  std::atomic<int> caught{0};
  std::thread other([&] {
    try {
      RunOnMainThread([] { throw std::out_of_range("from the handler"); });
    } catch (const std::out_of_range& e) {
      if (std::string(e.what()) == "from the handler") caught = 1;
    } catch (...) {
      caught = 2;
    }
  });
  EXPECT_TRUE(WaitFor([&] { return caught.load() != 0; }));
  other.join();
  EXPECT_EQ(caught, 1) << "the exception must keep its class and message";
}

TEST(RunOnMainThread, WakeHookRunsForEveryQueuedCall) {
  std::atomic<int> wakes{0};
  std::atomic<bool> done{false};
  mainthread::SetWakeHook([&] { ++wakes; });
  std::thread other([&] {
    for (int i = 0; i < 3; ++i) RunOnMainThread([] {});
    done = true;
  });
  EXPECT_TRUE(WaitFor([&] { return done.load(); }));
  other.join();
  mainthread::SetWakeHook(nullptr);
  EXPECT_EQ(wakes, 3);
}

TEST(RunOnMainThread, PendingCallsRunOnlyOnTheMainThread) {
  TQueuedCalls queued;
  std::atomic<bool> ran{false}, ranOffMain{false};
  std::thread caller([&] {
    RunOnMainThread([&] {
      ranOffMain = !mainthread::IsMainThread();
      ran = true;
    });
  });
  ASSERT_TRUE(queued.WaitFor(1));
  // The call waits in the queue; another thread asking to run the queue runs nothing.
  std::thread stranger([] {
    mainthread::RunPendingCalls();
    mainthread::WaitAndRunPendingCalls(0ms);
  });
  stranger.join();
  EXPECT_FALSE(ran) << "a thread other than the main one ran a queued call";
  EXPECT_TRUE(WaitFor([&] { return ran.load(); }));
  caller.join();
  EXPECT_FALSE(ranOffMain);
}

// The stop comes while the third cycle holds: that cycle runs on to its end, and no fourth starts.
// A posted call runs later on the main thread, never inside the Post that queued it, and wakes a
// main thread that waits for queued calls and the front end's hook alike; a caller on another
// thread does not wait for it.
TEST(Post, RunsLaterOnTheMainThread) {
  std::atomic<int> wakes{0};
  mainthread::SetWakeHook([&] { ++wakes; });
  bool ran = false;
  mainthread::Post([&] { ran = true; });
  EXPECT_FALSE(ran) << "a posted call ran inside Post";
  EXPECT_TRUE(mainthread::WaitAndRunPendingCalls(kLimit));
  EXPECT_TRUE(ran);

  std::atomic<bool> ranOnMain{false}, posted{false};
  std::thread other([&] {
    mainthread::Post([&] { ranOnMain = mainthread::IsMainThread(); });
    posted = true;
  });
  other.join();  // returned without the main thread running anything
  EXPECT_TRUE(posted);
  EXPECT_FALSE(ranOnMain);
  EXPECT_TRUE(WaitFor([&] { return ranOnMain.load(); }));
  mainthread::SetWakeHook(nullptr);
  EXPECT_EQ(wakes, 2);
}

// A call posted from a running call waits for the next round, so a handler can leave work for
// after it has returned; RunPendingCallsUntil runs posted calls too.
TEST(Post, FromACallRunsAfterIt) {
  std::vector<int> order;
  mainthread::Post([&] {
    mainthread::Post([&] { order.push_back(2); });
    order.push_back(1);
  });
  mainthread::RunPendingCallsUntil([&] { return order.size() == 2; });
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(LoopThread, CyclesUntilStopRequested) {
  auto t = std::make_unique<TGatedThread>();
  for (int n = 1; n <= 2; ++n) {
    ASSERT_TRUE(t->WaitStarted(n));
    t->LetEnd(n);
  }
  ASSERT_TRUE(t->WaitStarted(3));
  EXPECT_FALSE(t->Finished());
  RequestStop(*t);
  EXPECT_TRUE(t->StopRequested());
  EXPECT_FALSE(t->Finished()) << "the stop must not cut the cycle in progress short";
  t->LetEnd(3);
  EXPECT_TRUE(WaitFor([&] { return t->Finished() || t->Started() > 3; }));
  EXPECT_EQ(t->Started(), 3) << "no cycle may start after the stop";
  EXPECT_EQ(t->Ended(), 3) << "the cycle in progress runs on to its end";
  t->LetEnd(1 << 30);  // whatever went wrong, the release below must not wait for ever
  ReleaseThread(std::move(t));
}

TEST(LoopThread, AnExceptionEndsTheThreadQuietly) {
  auto t = std::make_unique<TCountingThread>(2);
  EXPECT_TRUE(WaitFor([&] { return t->Finished(); }));
  EXPECT_EQ(t->Cycles, 2);
  EXPECT_FALSE(t->StopRequested());
  ReleaseThread(std::move(t));
}

TEST(LoopThread, ReleaseOnMainRunsTheThreadsPendingCalls) {
  // The thread waits in its first hand-over; a release that did not run the call would never end.
  TQueuedCalls queued;
  std::atomic<int> handed{0}, offMain{0};
  auto t = std::make_unique<THandingThread>(handed, offMain);
  ASSERT_TRUE(queued.WaitFor(1));
  RequestStop(*t);
  std::mutex Mutex;
  std::condition_variable changed;
  bool released = false;  // guarded by Mutex
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(Mutex);
    // A deadlock: end the run rather than hang it.
    if (!changed.wait_for(lock, kLimit, [&] { return released; })) std::abort();
  });
  ReleaseThread(std::move(t));
  {
    std::lock_guard<std::mutex> lock(Mutex);
    released = true;
  }
  changed.notify_all();
  watchdog.join();
  EXPECT_EQ(handed, 1) << "the call the thread was waiting on must have run, and no cycle after the stop";
  EXPECT_EQ(offMain, 0);
}

}  // namespace
