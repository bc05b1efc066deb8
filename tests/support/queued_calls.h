// Counts the calls other threads queue for the main thread, through the front end's wake hook,
// so that a test can wait until a call really waits in the queue instead of sleeping and hoping.
// Installed on the main thread for the watch's lifetime; every thread that queues must have
// ended (or stopped queueing) before it goes. The hook runs on the queueing thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/thread/main_thread.h"

class TQueuedCalls {
 public:
  TQueuedCalls() {
    mainthread::SetWakeHook([this] {
      {
        std::lock_guard<std::mutex> lock(Mutex_);
        ++Queued_;
      }
      Changed_.notify_all();
    });
  }
  ~TQueuedCalls() { mainthread::SetWakeHook(nullptr); }
  TQueuedCalls(const TQueuedCalls&) = delete;
  TQueuedCalls& operator=(const TQueuedCalls&) = delete;

  // Any thread: whether at least n calls were queued within the limit.
  bool WaitFor(int n, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    std::unique_lock<std::mutex> lock(Mutex_);
    return Changed_.wait_for(lock, limit, [&] { return Queued_ >= n; });
  }

 private:
  std::mutex Mutex_;
  std::condition_variable Changed_;
  int Queued_ = 0;  // guarded by Mutex_
};
