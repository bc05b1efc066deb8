// Calls from other threads onto the main thread: the queue, the front end's wake hook, and
// RunOnMainThread. The main thread is the one that called MarkMainThread.
#pragma once

#include <chrono>
#include <functional>

namespace mainthread {

// Called once by the main thread before any other thread starts (front end or test main).
void MarkMainThread();
bool IsMainThread();

// The front end's hook: called from any thread after a call was queued. It must make the
// toolkit's event loop call RunPendingCalls() on the main thread soon (post a message/event).
void SetWakeHook(std::function<void()> hook);

// Main thread: runs every call queued so far.
void RunPendingCalls();

// Main thread, where no toolkit loop runs (tests, tools): waits up to `limit` for a queued call,
// then runs every queued call. Returns whether any ran.
bool WaitAndRunPendingCalls(std::chrono::milliseconds limit);

}  // namespace mainthread

// On the main thread: calls fn at once. Elsewhere: queues fn for the main thread, wakes it, waits
// until fn has returned, and rethrows fn's exception in the caller.
void RunOnMainThread(const std::function<void()>& fn);
