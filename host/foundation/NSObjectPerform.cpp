#include "host/foundation/NSObjectPerform.h"

#include <future>

#include "host/foundation/NSTimer.h"
#include "host/foundation/RunLoop.h"

namespace host {

void performSelector_withObject_afterDelay(std::function<void()> work, double delay) {
    NSTimer::scheduledTimerWithTimeInterval_repeats_block(delay, false,
                                                          [work = std::move(work)](NSTimer&) { work(); });
}

void performSelectorOnMainThread_withObject_waitUntilDone(std::function<void()> work, bool waitUntilDone) {
    if (!waitUntilDone) {
        RunLoop::mainRunLoop()->perform(std::move(work));
        return;
    }
    if (RunLoop::isMainThread()) {
        work();
        return;
    }
    std::promise<void> done;
    std::future<void> ran = done.get_future();
    RunLoop::mainRunLoop()->perform([&work, &done] {
        work();
        done.set_value();
    });
    ran.wait();
}

}  // namespace host
