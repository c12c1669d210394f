/*
 * Drives the page heap into its soft and hard limits, and into failing platform allocations, and
 * checks who is told and how control comes back. Limits are set after initialisation, relative to
 * the heap's current size, so a test does not depend on how many pages start-up took. Recording
 * listeners note the status changes and can free memory when asked. An allocation that must
 * succeed but cannot ends in an abort, which returns to the active entry frame or, without one,
 * ends the process; the latter is checked in death tests. The last test covers a list that may
 * change while it is iterated.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/memory/HeapEntryFrame.h"
#include "base/memory/SafeIterableList.h"
#include "base/memory/SystemAlloc.h"
#include "tests/base/FailingPlatformMemory.h"
#include "tests/base/HeapTestSupport.h"

namespace Zunder {
namespace {

using memfail::FailingPlatformMemory;
using memfail::MemoryCall;
using memfail::ScopedPlatformMemory;

using StatusPair = std::pair<MemoryStatus, MemoryStatus>;

// Notes each call before running the optional hook, so a call is on record even if the hook frees
// memory and causes further notifications.
class RecordingListener : public OOMListener {
public:
    void memoryStatusChange(MemoryStatus oldStatus, MemoryStatus newStatus) override {
        calls.emplace_back(oldStatus, newStatus);
        // Calling an empty std::function throws, and most tests set no hook.
        if (onCall) onCall();
    }
    int freeRequests() const {
        int count = 0;
        // Looks only at the new status, so a request counts whatever the old status was.
        for (const StatusPair& call : calls) count += call.second == MemoryStatus::kFreeMemoryRequest;
        return count;
    }
    std::vector<StatusPair> calls;
    std::function<void()> onCall;
};

const StatusPair kToSoftLimit{MemoryStatus::kNormal, MemoryStatus::kSoftLimit};
const StatusPair kBackToNormal{MemoryStatus::kSoftLimit, MemoryStatus::kNormal};

class HeapLimitTest : public HeapTest {
protected:
    // The listeners are unregistered first because the heap holds pointers to them and their hooks
    // may refer to locals of a finished test. The base class then checks and destroys the heap.
    // After an abort there may be no heap left, hence the null check.
    void TearDown() override {
        if (GCHeap* heap = GCHeap::instance()) {
            for (RecordingListener& listener : listeners) heap->removeOOMListener(&listener);
        }
        HeapTest::TearDown();
    }
    void listen(GCHeap& heap, int count) {
        // The vector gets its final size before addresses are handed out, as growing it later
        // would move the listeners and leave the heap with stale pointers. Call this once per
        // test.
        listeners.resize(count);
        for (RecordingListener& listener : listeners) heap.addOOMListener(&listener);
    }
    std::vector<RecordingListener> listeners;
};

TEST_F(HeapLimitTest, CrossingTheSoftLimitChangesTheStatusOnceForEveryListener) {
    GCHeapConfig config;
    config.initialPages = 64;
    GCHeap& heap = initHeap(config);
    listen(heap, 2);
    // The margin is 20 pages above the present total, while the loop below takes 120.
    heap.config().softLimit = heap.totalHeapPages() + 20;

    std::vector<void*> runs;
    for (int i = 0; i < 4; ++i) runs.push_back(heap.allocPages(0, 30));
    EXPECT_EQ(heap.status(), MemoryStatus::kSoftLimit);
    for (const RecordingListener& listener : listeners) {
        // Later allocations stay above the limit but must not announce the same change again.
        EXPECT_EQ(std::count(listener.calls.begin(), listener.calls.end(), kToSoftLimit), 1);
        EXPECT_GE(listener.freeRequests(), 1)
            << "listeners are asked to free memory before the status changes";
    }

    // Giving the pages back and decommitting them returns the heap to normal.
    for (void* run : runs) heap.freePages(0, run);
    heap.decommit();
    EXPECT_EQ(heap.status(), MemoryStatus::kNormal);
    for (const RecordingListener& listener : listeners)
        EXPECT_EQ(std::count(listener.calls.begin(), listener.calls.end(), kBackToNormal), 1);
}

TEST_F(HeapLimitTest, MayFailAllocationFailsInSoftLimitStatusEvenWithFreePages) {
    GCHeapConfig config;
    config.initialPages = 64;
    GCHeap& heap = initHeap(config);
    heap.config().softLimit = heap.totalHeapPages() + 40;
    void* big = heap.allocPages(0, 100);
    ASSERT_EQ(heap.status(), MemoryStatus::kSoftLimit);
    // There is room for the single page asked for next, so the null below comes from the status
    // and not from a lack of pages.
    ASSERT_GT(heap.freePageCount(), 1u);

    EXPECT_EQ(heap.allocPages(0, 1, GCHeap::kExpand | GCHeap::kCanFail), nullptr);
    void* mustSucceed = heap.allocPages(0, 1);
    EXPECT_NE(mustSucceed, nullptr) << "only may-fail allocations give up in soft-limit status";
    heap.freePages(0, mustSucceed);
    heap.freePages(0, big);
}

TEST_F(HeapLimitTest, MayFailAllocationBeyondTheHardLimitReturnsNull) {
    // The request for 200 pages cannot fit in the 50 left below the hard limit. The listeners are
    // asked for memory first; then the call gives up with null and leaves the status normal
    // instead of aborting.
    GCHeapConfig config;
    config.initialPages = 64;
    GCHeap& heap = initHeap(config);
    listen(heap, 1);
    heap.config().hardLimit = heap.totalHeapPages() + 50;
    const uint64_t total = heap.totalHeapPages();
    EXPECT_EQ(heap.allocPages(0, 200, GCHeap::kExpand | GCHeap::kCanFail), nullptr);
    // At most the old total, not exactly equal: the attempt to free memory may have shrunk the
    // heap.
    EXPECT_LE(heap.totalHeapPages(), total) << "asked listeners free memory, nothing is added";
    EXPECT_GE(listeners[0].freeRequests(), 1);
    EXPECT_EQ(heap.status(), MemoryStatus::kNormal);
}

TEST_F(HeapLimitTest, ExternalMemoryCountsAgainstTheLimits) {
    GCHeapConfig config;
    config.initialPages = 64;
    GCHeap& heap = initHeap(config);
    listen(heap, 1);
    // Decommitting free pages would make room again; keep them.
    heap.config().returnMemory = false;
    heap.config().softLimit = heap.totalHeapPages() + 10;
    // External memory is reported in bytes while the limits are in pages. Twenty pages against a
    // margin of ten cross the soft limit without any allocation from the heap itself.
    heap.signalExternalAllocation(20 * kPageSize);
    EXPECT_EQ(heap.status(), MemoryStatus::kSoftLimit);
    heap.signalExternalDeallocation(20 * kPageSize);
    EXPECT_EQ(heap.status(), MemoryStatus::kNormal);
    EXPECT_EQ(listeners[0].calls.back(), kBackToNormal);
}

TEST_F(HeapLimitTest, MemoryWarningAsksEveryListenerOnce) {
    GCHeap& heap = initHeap();
    listen(heap, 3);
    // The listeners have no hook and free nothing, so this very large request is never met and
    // goes on through all three.
    heap.signalMemoryWarning(0xFFFFFFFF);
    for (const RecordingListener& listener : listeners) {
        ASSERT_EQ(listener.calls.size(), 1u);
        // Both halves carry the request value, which sets a plea for memory apart from a real
        // change of status.
        EXPECT_EQ(listener.calls[0],
                  StatusPair(MemoryStatus::kFreeMemoryRequest, MemoryStatus::kFreeMemoryRequest));
    }
}

TEST_F(HeapLimitTest, FreeMemoryRequestStopsOnceEnoughWasGivenBackAndTakesTurns) {
    GCHeapConfig config;
    config.initialPages = 64;
    GCHeap& heap = initHeap(config);
    listen(heap, 3);
    // Six runs of 100 pages far exceed the 10 pages asked for below, so one listener's answer is
    // enough.
    std::vector<void*> runs(6);
    auto allocateRuns = [&] {
        for (void*& run : runs) run = heap.allocPages(0, 100);
    };
    allocateRuns();
    // The first listener asked frees everything, which a decommit then returns.
    for (RecordingListener& listener : listeners) {
        listener.onCall = [&] {
            // exchange nulls the entry as it is freed, so a second call of a hook would skip it
            // instead of freeing the run twice.
            for (void*& run : runs)
                if (run) heap.freePages(0, std::exchange(run, nullptr));
        };
    }
    heap.signalMemoryWarning(10 * kPageSize);
    int asked = 0;
    for (const RecordingListener& listener : listeners) asked += listener.freeRequests();
    EXPECT_EQ(asked, 1);

    ASSERT_EQ(listeners[0].freeRequests(), 1);

    // The next request starts with the next listener.
    for (RecordingListener& listener : listeners) listener.calls.clear();
    // The first request emptied the runs, so there must be pages to give back again. Otherwise the
    // second listener could not satisfy the request and the third would be asked as well.
    allocateRuns();
    heap.signalMemoryWarning(10 * kPageSize);
    // The turn has moved on: listener 1 is asked first and frees enough, so 0 and 2 hear nothing.
    EXPECT_EQ(listeners[0].freeRequests(), 0);
    EXPECT_EQ(listeners[1].freeRequests(), 1);
    EXPECT_EQ(listeners[2].freeRequests(), 0);
}

TEST_F(HeapLimitTest, SystemAllocRetriesAfterAskingListeners) {
    FailingPlatformMemory platform;
    ScopedPlatformMemory installed(platform);
    GCHeap& heap = initHeap();
    listen(heap, 1);
    // Armed after the heap is set up, so the failure hits systemAlloc and not initialisation. The
    // first attempt fails, the listener is asked, and the second attempt succeeds.
    platform.failOn(MemoryCall::Alloc, 1);
    void* block = systemAlloc(64, kSystemAllocZero);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(listeners[0].freeRequests(), 1);
    systemFree(block);

    platform.failOn(MemoryCall::Alloc, 1);
    // The same single failure gives null here: a may-fail request does not make the second attempt
    // that would have succeeded.
    EXPECT_EQ(systemAlloc(64, kSystemAllocMayFail), nullptr);
    EXPECT_EQ(systemAllocMaybe(0, false), nullptr);
}

// An object registered with the entry frame that records the order of unwinding.
class UnwindRecorder : public AbortUnwindObject {
public:
    // Keeps a reference to the log, so the vector must outlive the recorder.
    UnwindRecorder(std::vector<std::string>& log, std::string name) : m_log(log), m_name(std::move(name)) {}
    void unwind() override { m_log.push_back(m_name); }

private:
    std::vector<std::string>& m_log;
    std::string m_name;
};

TEST_F(HeapLimitTest, OutOfMemoryAbortUnwindsRegisteredObjectsAndReachesTheEntryFrame) {
    GCHeapConfig config;
    config.initialPages = 64;
    GCHeap& heap = initHeap(config);
    listen(heap, 1);
    heap.config().hardLimit = heap.totalHeapPages() + 50;

    LogCapture log;
    // Declared outside the frame's block so that the results can still be read after the frame has
    // left and the heap is gone.
    std::vector<std::string> unwound;
    UnwindRecorder lock(unwound, "lock"), scope(unwound, "scope"), guard(unwound, "guard");
    bool reachedAfterAbort = false;
    bool completed;
    {
        HeapEntryFrame frame;
        ASSERT_TRUE(frame.isActive());
        ASSERT_EQ(HeapEntryFrame::current(), &frame);
        completed = frame.run([&] {
            HeapEntryFrame nested;
            EXPECT_FALSE(nested.isActive()) << "a frame inside an active frame stays inactive";
            // Registered as lock, scope, guard and expected back in reverse, so that what was set
            // up last is undone first.
            frame.addAbortUnwindObject(&lock);
            frame.addAbortUnwindObject(&scope);
            frame.addAbortUnwindObject(&guard);
            // No may-fail flag is given and 200 pages exceed the margin of 50, so this call does
            // not return. Control goes back to frame.run, which answers false.
            heap.allocPages(0, 200);
            reachedAfterAbort = true;
        });
        // The aborted heap still exists while the frame does, so its status can be read here.
        // After this block the heap reference is dangling and must not be used.
        EXPECT_EQ(heap.status(), MemoryStatus::kAbort);
        EXPECT_FALSE(GCHeap::mustNotEnter()) << "this thread still has its frame";
    }
    EXPECT_FALSE(completed);
    EXPECT_FALSE(reachedAfterAbort);
    EXPECT_EQ(unwound, (std::vector<std::string>{"guard", "scope", "lock"}));
    EXPECT_EQ(log.text(), "error: out of memory\n");
    ASSERT_FALSE(listeners[0].calls.empty());
    EXPECT_EQ(listeners[0].calls.back().second, MemoryStatus::kAbort)
        << "the abort is announced when the frame leaves";
    // The last frame to leave an aborted heap destroys it.
    EXPECT_EQ(GCHeap::instance(), nullptr);
    // With the frame gone, this thread has no claim to enter any more.
    EXPECT_TRUE(GCHeap::mustNotEnter());
    listeners.clear();
}

TEST_F(HeapLimitTest, SecondSystemAllocFailureTakesTheAbort) {
    FailingPlatformMemory platform;
    ScopedPlatformMemory installed(platform);
    initHeap();
    LogCapture log;
    // Two failures in a row: the first attempt and the retry. One alone would be absorbed by the
    // retry, as the earlier test shows.
    platform.failOn(MemoryCall::Alloc, 1, 2);
    HeapEntryFrame frame;
    EXPECT_FALSE(frame.run([] { systemAlloc(64, 0); }));
    EXPECT_EQ(log.text(), "error: out of memory\n");
}

TEST_F(HeapLimitTest, TooLargeObjectIsReportedAndAborts) {
    initHeap();
    LogCapture log;
    HeapEntryFrame frame;
    // Reports the size error without any real allocation. The log must hold that message first and
    // the general out-of-memory message second.
    EXPECT_FALSE(frame.run([] { GCHeap::signalObjectTooLarge(); }));
    EXPECT_EQ(
        log.text(),
        "Implementation limit exceeded: attempting to allocate too-large object\nerror: out of memory\n");
}

TEST(HeapAbortDeathTest, ExitCodeEndsTheProcess) {
    // This style runs the test binary again for the child process, so the child does not start
    // with a heap left by other tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            logToStandardError();
            GCHeapConfig config;
            config.initialPages = 64;
            config.oomExitCode = 128;
            GCHeap::init(config);
            GCHeap* heap = GCHeap::instance();
            heap->config().hardLimit = heap->totalHeapPages() + 10;
            HeapEntryFrame frame;
            frame.run([&] { heap->allocPages(0, 100); });
        },
        ::testing::ExitedWithCode(128), "error: out of memory\n");
}

// The exit code keeps its default of 0 and no frame is on the stack, so the abort has nowhere to
// return to. The log is routed to standard error inside the child, where the expected text is
// matched.
TEST(HeapAbortDeathTest, WithoutFrameOrExitCodeTheProcessAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            logToStandardError();
            GCHeapConfig config;
            config.initialPages = 64;
            GCHeap::init(config);
            GCHeap* heap = GCHeap::instance();
            heap->config().hardLimit = heap->totalHeapPages() + 10;
            heap->allocPages(0, 100);
        },
        "error: out of memory\n");
}

// Removing b while the iterator stands on a leaves an empty slot that next() skips, so c follows.
// Adding d on reaching c reuses that slot, which lies behind the iterator, so d is not visited and
// the walk sees 1 and 3.
TEST(SafeIterableList, RemovalDuringIterationLeavesAHoleUntilTheEnd) {
    int a = 1, b = 2, c = 3, d = 4;
    SafeIterableList<int> list;
    for (int* item : {&a, &b, &c}) list.add(item);
    std::vector<int> seen;
    {
        SafeIterableList<int>::Iterator items(list);
        while (int* item = items.next()) {
            seen.push_back(*item);
            if (item == &a) list.remove(&b);
            if (item == &c) list.add(&d);  // fills the hole left by b, already passed
        }
        // Counts a, c and d; a hole is not counted as an item.
        EXPECT_EQ(list.count(), 3u);
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 3}));
    list.remove(&a);
    std::vector<int> after;
    SafeIterableList<int>::Iterator items(list);
    while (int* item = items.next()) after.push_back(*item);
    // Sorted first, because reused slots mean that list order need not be insertion order.
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, (std::vector<int>{3, 4}));
}

}  // namespace
}  // namespace Zunder
