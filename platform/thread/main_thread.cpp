// The main-thread call queue. Other threads queue a call and sleep until the main thread has run
// it; the main thread runs calls from RunPendingCalls (toolkit loop) or while it waits.
#include "platform/thread/main_thread.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

namespace {

// One queued call; it lives on the stack of the thread that waits for it.
struct TPendingCall {
  const std::function<void()>* Fn = nullptr;
  std::exception_ptr Error;  // written by the main thread before Done
  bool Done = false;         // guarded by Mutex
  // Its caller alone sleeps here: a call's end wakes no other waiting thread, so many callers
  // at once (the console program's sessions) cost no more than one each.
  std::condition_variable DoneCv;
};

// Written once by the main thread before other threads exist; read by every thread.
std::atomic<std::thread::id> MainId{};

std::mutex Mutex;                   // guards Queue, Done marks and Hook
std::condition_variable QueueCv;    // the main thread sleeps here: a call queued, or WakeWaiters
std::deque<TPendingCall*> Queue;    // guarded by Mutex
std::deque<std::function<void()>> Posted;  // guarded by Mutex; nobody waits for these
std::function<void()> Hook;         // guarded by Mutex; called without the lock held

// Main thread: runs the oldest queued call, if any. The lock is not held while it runs, so a
// call may itself queue, wait or run pending calls.
bool Empty() { return Queue.empty() && Posted.empty(); }

bool RunOne() {
  TPendingCall* call;
  {
    std::unique_lock<std::mutex> lock(Mutex);
    if (Queue.empty()) {
      if (Posted.empty()) return false;
      const std::function<void()> posted = std::move(Posted.front());
      Posted.pop_front();
      lock.unlock();
      posted();
      return true;
    }
    call = Queue.front();
    Queue.pop_front();
  }
  std::exception_ptr error;
  try {
    (*call->Fn)();
  } catch (...) {
    error = std::current_exception();
  }
  {
    std::lock_guard<std::mutex> lock(Mutex);
    // Moved, not copied: the caller alone then holds the exception and frees it.
    call->Error = std::move(error);
    call->Done = true;
    // Under the lock: the caller cannot see Done, return and free Call before this is done.
    call->DoneCv.notify_one();
  }
  return true;
}

}  // namespace

namespace mainthread {

void MarkMainThread() { MainId.store(std::this_thread::get_id(), std::memory_order_release); }

bool IsMainThread() {
  return MainId.load(std::memory_order_acquire) == std::this_thread::get_id();
}

bool HasMainThread() { return MainId.load(std::memory_order_acquire) != std::thread::id{}; }

void SetWakeHook(std::function<void()> hook) {
  std::lock_guard<std::mutex> lock(Mutex);
  Hook = std::move(hook);
}

void RunPendingCalls() {
  if (!IsMainThread()) return;
  while (RunOne()) {
  }
}

bool WaitAndRunPendingCalls(std::chrono::milliseconds limit) {
  if (!IsMainThread()) return false;
  {
    std::unique_lock<std::mutex> lock(Mutex);
    if (!QueueCv.wait_for(lock, limit, [] { return !Empty(); })) return false;
  }
  bool ran = false;
  while (RunOne()) ran = true;
  return ran;
}

void RunPendingCallsUntil(const std::function<bool()>& done) {
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(Mutex);
      QueueCv.wait(lock, [&] { return !Empty() || done(); });
      if (Empty()) return;  // done() holds and nothing is left to run
    }
    while (RunOne()) {
    }
  }
}

void WakeWaiters() {
  // Taking the lock orders this wake after the waiter's test of its condition.
  { std::lock_guard<std::mutex> lock(Mutex); }
  QueueCv.notify_all();
}

void Post(std::function<void()> fn) {
  std::function<void()> wake;
  {
    std::lock_guard<std::mutex> lock(Mutex);
    Posted.push_back(std::move(fn));
    wake = Hook;
  }
  QueueCv.notify_all();
  if (wake) wake();
}

}  // namespace mainthread

void RunOnMainThread(const std::function<void()>& fn) {
  std::thread::id main = MainId.load(std::memory_order_acquire);
  if (main == std::this_thread::get_id() || main == std::thread::id{}) {
    fn();
    return;
  }
  TPendingCall call;
  call.Fn = &fn;
  std::function<void()> wake;
  {
    std::lock_guard<std::mutex> lock(Mutex);
    Queue.push_back(&call);
    wake = Hook;
  }
  QueueCv.notify_all();
  if (wake) wake();
  {
    std::unique_lock<std::mutex> lock(Mutex);
    call.DoneCv.wait(lock, [&] { return call.Done; });
  }
  if (call.Error) std::rethrow_exception(call.Error);
}
