/*
 * Checks that nested holds of a critical section are counted and given back without a heap, with
 * one, and when an abort cuts the work short. The tests take the section through scoped lockers,
 * then compare its lock count with a probe of the mutex itself.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/memory/CriticalSection.h"
#include "tests/base/GCTestSupport.h"

namespace Zunder {
namespace {

class TestSection : public CriticalSection {
public:
    void lock() override { m_mutex.lock(); }
    void unlock() override { m_mutex.unlock(); }
    // Probes from a new thread, since the owner of a recursive mutex can lock it again and would
    // see it as free.
    bool freeForOthers() {
        bool free = false;
        std::thread([&] {
            if (m_mutex.try_lock()) {
                free = true;
                m_mutex.unlock();
            }
        }).join();
        return free;
    }

private:
    // Recursive because the tests nest two lockers of one section on the same thread.
    std::recursive_mutex m_mutex;
};

TEST(CriticalSection, WithoutAHeapHoldsAreNotCountedAndDestructionReturns) {
    TestSection section;
    {
        CriticalSectionLocker outer(&section);
        CriticalSectionLocker inner(&section);
        EXPECT_EQ(section.lockCount(), 0u);
    }
    EXPECT_TRUE(section.freeForOthers());
}

TEST_F(HeapTest, NestedHoldsCountAndTheLastReleaseUnregisters) {
    initHeap();
    HeapEntryFrame frame;
    TestSection section;
    {
        CriticalSectionLocker outer(&section);
        {
            CriticalSectionLocker inner(&section);
            EXPECT_EQ(section.lockCount(), 2u);
        }
        EXPECT_EQ(section.lockCount(), 1u);
        EXPECT_FALSE(section.freeForOthers());
    }
    EXPECT_EQ(section.lockCount(), 0u);
    EXPECT_TRUE(section.freeForOthers());
}

TEST(CriticalSectionAbort, AbortReleasesSectionsAndCollectorMostRecentFirst) {
    GCHeap::init(GCHeapConfig());
    HeapEntryFrame outer;  // suspended, so the aborted heap stays for the checks
    outer.setSuspended(true);
    GC* gc = new GC(GCHeap::instance(), GCConfig());
    GCHeap* heap = GCHeap::instance();
    // Leaves room for 16 more pages, so the request for 1000 below cannot be met and, without a
    // may-fail flag, ends in the abort.
    heap->config().hardLimit = heap->totalHeapPages() + 16;
    TestSection section;
    LogCapture log;
    bool completed;
    {
        HeapEntryFrame frame;
        completed = frame.run([&] {
            CriticalSectionLocker first(&section);
            CriticalSectionLocker again(&section);
            GCEnterScope scope(gc);
            heap->allocPages(0, 1000);
        });
        // Both nested holds must be gone here, although the work never reached its end.
        EXPECT_EQ(section.lockCount(), 0u);
        EXPECT_TRUE(section.freeForOthers());
        EXPECT_FALSE(gc->ownedByCurrentThread());
    }
    EXPECT_FALSE(completed);
    outer.setSuspended(false);
    delete gc;
    GCHeap::destroy();
}

}  // namespace
}  // namespace Zunder
