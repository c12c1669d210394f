#pragma once
// The delayed and cross-thread performs of the framework's root object, as free
// functions: the receiver and its argument are whatever the work captures.
//
// A delayed perform is a one-shot timer of the calling thread's loop in the default
// mode, so even a delay of 0 runs on a later pass, after the caller has returned. A
// perform on the main thread is queued on the main loop in the common modes from any
// thread and runs at its next pass, in the order queued.

#include <functional>

namespace host {

void performSelector_withObject_afterDelay(std::function<void()> work, double delay);
// With `waitUntilDone`, the caller waits until the work has run; on the main thread
// itself the work then runs at once instead of being queued.
void performSelectorOnMainThread_withObject_waitUntilDone(std::function<void()> work, bool waitUntilDone);

}  // namespace host
