// A thread that repeats one cycle until a stop is requested; the first exception out of a cycle
// ends it quietly. The owner's thread starts, stops and releases it; the cycle runs on its own.
#pragma once

#include <atomic>
#include <memory>
#include <thread>

class TLoopThread {
 public:
  TLoopThread() = default;
  TLoopThread(const TLoopThread&) = delete;
  TLoopThread& operator=(const TLoopThread&) = delete;
  // Joins the thread if it still runs; owners call ReleaseThread instead.
  virtual ~TLoopThread();

  // Any thread.
  bool StopRequested() const { return Stop_.load(std::memory_order_acquire); }
  bool Finished() const { return Finished_.load(std::memory_order_acquire); }

 protected:
  // Starts the loop; a subclass calls it at the end of its constructor, once its fields are set.
  // Throws std::system_error when no thread can be started.
  void Start();
  // Runs on the thread; an exception ends the loop.
  virtual void Cycle() = 0;

 private:
  friend void RequestStop(TLoopThread& Thread);
  friend void ReleaseThread(std::unique_ptr<TLoopThread> Thread);
  void Run() noexcept;

  // Stop_ is set by any thread and read by the loop before every cycle; Finished_ is set by the
  // loop as its last act.
  std::atomic<bool> Stop_{false};
  std::atomic<bool> Finished_{false};
  std::thread Thread_;  // owner's thread only
};

// Sets the stop mark and returns at once; a cycle in progress runs on to its end.
void RequestStop(TLoopThread& Thread);

// Waits until the thread has ended and frees it; nothing happens for an empty pointer. On the
// main thread the wait keeps running the calls other threads queue with RunOnMainThread (and
// nothing else), so a thread that waits for the main thread can still finish. Never called from
// the thread being released.
void ReleaseThread(std::unique_ptr<TLoopThread> Thread);
