// Calls from other threads onto the main thread: the queue, the front end's wake hook, and
// RunOnMainThread. The main thread is the one that called MarkMainThread; any thread may queue.
#pragma once

#include <chrono>
#include <functional>

namespace mainthread {

// Called once by the main thread before any other thread starts (front end or test main).
void MarkMainThread();
bool IsMainThread();
// Whether MarkMainThread has been called.
bool HasMainThread();

// The front end's hook: called from any thread after a call was queued. It must make the
// toolkit's event loop call RunPendingCalls() on the main thread soon (post a message/event).
// An empty function removes the hook.
void SetWakeHook(std::function<void()> hook);

// Main thread: runs every call queued so far. Calls made elsewhere do nothing.
void RunPendingCalls();

// Main thread, where no toolkit loop runs (tests, tools): waits up to `limit` for a queued call,
// then runs every queued call. Returns whether any ran.
bool WaitAndRunPendingCalls(std::chrono::milliseconds limit);

// Main thread: blocks until done() holds, running queued calls (and nothing else) meanwhile.
// done() is tested under the queue's lock; whoever makes it true calls WakeWaiters() afterwards.
void RunPendingCallsUntil(const std::function<bool()>& done);

// Any thread: makes a RunPendingCallsUntil re-test its condition.
void WakeWaiters();

// Any thread, the main one too: queues fn to run on the main thread later, with the other queued
// calls, and returns at once. A handler that may not do a thing while it runs (connect again from
// a disconnect notice the reader waits for) leaves it here. fn must not throw; a call still queued
// when the program ends is dropped.
void Post(std::function<void()> fn);

}  // namespace mainthread

// On the main thread: calls fn at once. Elsewhere: queues fn for the main thread, wakes it, waits
// until fn has returned, and rethrows fn's exception in the caller. Before MarkMainThread has been
// called there is no main thread to wait for, so fn runs at once on the caller.
void RunOnMainThread(const std::function<void()>& fn);
