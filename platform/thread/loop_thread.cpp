// TLoopThread: the loop on its own std::thread, the stop request and the release. The release
// runs on the owner's thread; on the main thread it keeps the call queue moving while it waits.
#include "platform/thread/loop_thread.h"

#include "platform/thread/main_thread.h"

TLoopThread::~TLoopThread() {
  if (Thread_.joinable()) {
    Stop_.store(true, std::memory_order_release);
    Thread_.join();
  }
}

void TLoopThread::Start() { Thread_ = std::thread([this] { Run(); }); }

void TLoopThread::Run() noexcept {
  try {
    while (!Stop_.load(std::memory_order_acquire)) Cycle();
  } catch (...) {
    // The first exception ends the thread; nobody is told.
  }
  Finished_.store(true, std::memory_order_release);
  mainthread::WakeWaiters();
}

void RequestStop(TLoopThread& Thread) {
  Thread.Stop_.store(true, std::memory_order_release);
}

void ReleaseThread(std::unique_ptr<TLoopThread> Thread) {
  if (!Thread) return;
  if (mainthread::IsMainThread())
    mainthread::RunPendingCallsUntil([&] { return Thread->Finished(); });
  if (Thread->Thread_.joinable()) Thread->Thread_.join();
}
