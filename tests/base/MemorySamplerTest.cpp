/*
 * Tests how allocation, deallocation and list storage changes are reported to a sampler attached
 * to the current thread's collector. RecordingSampler appends each report to one event list, and
 * the tests then look up an address to check the kind, size and order of what happened there. The
 * first group covers attaching, detaching and threads or heaps with no collector, the second the
 * reports of the fixed allocators, the collector and the lists. Addresses are reused after a free,
 * so the tests clear the list between cases that could share one.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "base/memory/FixedAlloc.h"
#include "base/memory/FixedMalloc.h"
#include "base/memory/GC.h"
#include "base/memory/GCHeap.h"
#include "base/memory/HeapEntryFrame.h"
#include "base/memory/MemorySampler.h"
#include "base/vmpi/VMList.h"
#include "tests/base/GCTestSupport.h"
#include "tests/base/HeapTestSupport.h"

namespace Zunder {
namespace {

// kDestroyed is not a sampler callback: a test object's destructor records it, so that finalizers
// can be ordered against the other reports.
enum class Report { kAllocation, kDeallocation, kStorageMoved, kDestroyed };

struct Event {
    Report kind;
    const void* address;
    int64_t size;
    bool classLockHeld;
};

// Records every report; when given a size-class lock, also whether the reporting thread
// held it at the time.
class RecordingSampler : public MemorySampler {
public:
    void recordAllocation(const void* address, int64_t size) override {
        record(Report::kAllocation, address, size);
    }
    void recordDeallocation(const void* address, int64_t size) override {
        record(Report::kDeallocation, address, size);
    }
    void storageMoved(const void* list) override { record(Report::kStorageMoved, list, 0); }

    void record(Report kind, const void* address, int64_t size) {
        // Without a watched lock classLockHeld is false, so the field means something only in a
        // test that sets watchedLock first.
        events.push_back({kind, address, size, watchedLock && watchedLock->heldByCurrentThread()});
    }
    // Keeps the order of arrival, which the tests rely on when they index the result. Events of
    // different objects that lived at the same address are returned together.
    std::vector<Event> about(const void* address) const {
        std::vector<Event> found;
        for (const Event& event : events)
            if (event.address == address) found.push_back(event);
        return found;
    }
    size_t count(Report kind, const void* address) const {
        size_t n = 0;
        for (const Event& event : about(address)) n += event.kind == kind;
        return n;
    }

    std::vector<Event> events;
    // Points at a lock that belongs to an allocator. The sampler asks whether the current thread
    // holds it and does not take it.
    const SpinLock* watchedLock = nullptr;
};

class MemorySamplerTest : public GCTest {
protected:
    // Detaches before the base teardown, so that whatever is freed there is no longer reported to
    // this fixture's sampler.
    void TearDown() override {
        setThreadMemorySampler(nullptr);
        GCTest::TearDown();
    }
    RecordingSampler sampler;
};

// ---------------------------------------------------------------------------------
// Attaching and the thread lookup

TEST_F(MemorySamplerTest, ReportsWithoutAnAttachedSamplerReachNobody) {
    EXPECT_EQ(threadMemorySampler(), nullptr);
    // A stack variable serves as the address: these calls just pass on an address and a size, so
    // nothing has to be allocated there.
    int local;
    sampleAllocation(&local, 4);
    sampleDeallocation(&local, 4);
    fixedFree(fixedMalloc(40));
    gc->free(gc->alloc(64, 0));
    EXPECT_TRUE(sampler.events.empty());
}

TEST_F(MemorySamplerTest, AnAttachedSamplerIsNeverReplaced) {
    RecordingSampler second;
    setThreadMemorySampler(&sampler);
    // The second attach has no effect while another sampler is in place. Changing samplers takes a
    // detach with null first, as the end of this test does.
    setThreadMemorySampler(&second);
    EXPECT_EQ(threadMemorySampler(), &sampler);
    EXPECT_EQ(gc->memorySampler(), &sampler);

    int local;
    // A negative size comes out unchanged, which shows that the report passes its argument on
    // without checking or rounding it.
    sampleAllocation(&local, -3);
    ASSERT_EQ(sampler.about(&local).size(), 1u);
    EXPECT_EQ(sampler.about(&local)[0].size, -3);
    EXPECT_TRUE(second.events.empty());

    setThreadMemorySampler(nullptr);
    EXPECT_EQ(threadMemorySampler(), nullptr);
    sampleDeallocation(&local, 4);
    EXPECT_EQ(sampler.count(Report::kDeallocation, &local), 0u);

    setThreadMemorySampler(&second);
    EXPECT_EQ(threadMemorySampler(), &second);
    sampleDeallocation(&local, 4);
    EXPECT_EQ(second.count(Report::kDeallocation, &local), 1u);
}

TEST_F(MemorySamplerTest, AThreadThatEnteredNoCollectorHasNoSampler) {
    setThreadMemorySampler(&sampler);
    RecordingSampler other;
    int local;
    struct Seen {
        // Both fields start as a non-null marker, so a null found later proves that the thread
        // really stored the lookup's result.
        MemorySampler* withoutFrame = reinterpret_cast<MemorySampler*>(1);
        MemorySampler* withFrame = reinterpret_cast<MemorySampler*>(1);
    } seen;
    std::thread([&] {
        seen.withoutFrame = threadMemorySampler();
        sampleAllocation(&local, 8);
        HeapEntryFrame frame;
        seen.withFrame = threadMemorySampler();
        // This thread has a frame but has entered no collector, so the attach finds nowhere to
        // keep the sampler and the detach must not touch the main thread's one.
        setThreadMemorySampler(&other);
        setThreadMemorySampler(nullptr);
        sampleAllocation(&local, 8);
        // Joining straight away means that seen and both event lists are read only after the
        // thread has finished with them.
        sampleDeallocation(&local, 8);
    }).join();
    EXPECT_EQ(seen.withoutFrame, nullptr);
    EXPECT_EQ(seen.withFrame, nullptr);
    EXPECT_EQ(gc->memorySampler(), &sampler) << "another thread's detach reached this collector";
    EXPECT_TRUE(sampler.about(&local).empty());
    EXPECT_TRUE(other.events.empty());
}

class MemorySamplerWithoutHeapTest : public HeapTest {};

// This fixture leaves the heap uncreated unless a test asks for it, so attaching and reporting
// both run with no heap at all and must do nothing.
TEST_F(MemorySamplerWithoutHeapTest, NothingHappensWithoutAHeap) {
    RecordingSampler sampler;
    setThreadMemorySampler(&sampler);
    EXPECT_EQ(threadMemorySampler(), nullptr);
    int local;
    sampleAllocation(&local, 1);
    sampleDeallocation(&local, 1);
    EXPECT_TRUE(sampler.events.empty());
}

// ---------------------------------------------------------------------------------
// The allocators' reports

TEST_F(MemorySamplerTest, FixedAllocatorsReportEachBlockOnceOutsideTheClassLock) {
    setThreadMemorySampler(&sampler);
    FixedMalloc& allocator = *FixedMalloc::instance();
    const int sizeClass = FixedMalloc::classIndexFor(24);
    // The watched lock is that of the class serving 24-byte items. The 20-byte request below lands
    // in the same class, as its reported size of 24 shows.
    sampler.watchedLock = &const_cast<FixedAllocSafe&>(allocator.sizeClass(sizeClass)).lock();

    void* item = allocator.alloc(20);
    allocator.free(item);
    const std::vector<Event> events = sampler.about(item);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, Report::kAllocation);
    EXPECT_EQ(events[0].size, 24);
    // The report has to come after the class lock is released, otherwise a sampler that allocates
    // from the same class would meet a lock its own thread holds.
    EXPECT_FALSE(events[0].classLockHeld);
    EXPECT_EQ(events[1].kind, Report::kDeallocation);
    EXPECT_EQ(events[1].size, 24);
    EXPECT_FALSE(events[1].classLockHeld);

    // Freed memory comes back at the same addresses: each case starts afresh.
    sampler.events.clear();
    // 5000 bytes do not fit one page of 4096, so the block takes two and both reports give 8192,
    // not the size asked for.
    void* large = allocator.alloc(5000);
    allocator.free(large);
    ASSERT_EQ(sampler.about(large).size(), 2u);
    EXPECT_EQ(sampler.about(large)[0].kind, Report::kAllocation);
    EXPECT_EQ(sampler.about(large)[0].size, 8192);
    EXPECT_EQ(sampler.about(large)[1].kind, Report::kDeallocation);
    EXPECT_EQ(sampler.about(large)[1].size, 8192);

    sampler.events.clear();
    // An allocator made directly, outside the shared set of size classes, must report each item
    // exactly once too.
    FixedAlloc own(48, GCHeap::instance());
    void* ownItem = own.alloc(48);
    FixedAlloc::free(ownItem);
    EXPECT_EQ(sampler.count(Report::kAllocation, ownItem), 1u);
    EXPECT_EQ(sampler.count(Report::kDeallocation, ownItem), 1u);
}

TEST_F(MemorySamplerTest, CollectedObjectsAreReportedWithTheirSizes) {
    setThreadMemorySampler(&sampler);
    // No block of this class exists yet: the new block's items are forgotten first.
    void* first = gc->alloc(1300, 0);
    // Creating the block reports its items as deallocated, so this address has a deallocation
    // before its first allocation. The request of 1300 is reported as 1312, the size of the item
    // that holds it.
    const std::vector<Event> firstEvents = sampler.about(first);
    ASSERT_EQ(firstEvents.size(), 2u);
    EXPECT_EQ(firstEvents[0].kind, Report::kDeallocation);
    EXPECT_EQ(firstEvents[1].kind, Report::kAllocation);
    EXPECT_EQ(firstEvents[1].size, 1312);
    gc->free(first);
    // Two in all: one from the block's creation and one from this free.
    EXPECT_EQ(sampler.count(Report::kDeallocation, first), 2u);

    sampler.events.clear();
    void* large = gc->alloc(10000, 0);
    EXPECT_EQ(sampler.count(Report::kAllocation, large), 1u);
    // 10000 bytes need three pages, and the report gives the whole run less 48 bytes: 12288 - 48 =
    // 12240.
    EXPECT_EQ(sampler.about(large)[0].size, 3 * 4096 - 48);
    gc->free(large);
    EXPECT_EQ(sampler.count(Report::kDeallocation, large), 1u);
}

// Its destructor writes into the same event list as the sampler's callbacks, which places the
// finalizer's run among the allocator's reports.
struct ReportsItsDestruction : GCFinalizedObject {
    explicit ReportsItsDestruction(RecordingSampler* sampler) : sampler(sampler) {}
    ~ReportsItsDestruction() override { sampler->record(Report::kDestroyed, this, 0); }
    RecordingSampler* sampler;
};

TEST_F(MemorySamplerTest, ADeadObjectIsReportedAfterItsFinalizer) {
    setThreadMemorySampler(&sampler);
    // The object is created in a separate, non-inlined call. The test keeps its address for
    // looking up events and does not dereference it after the collection.
    const void* dead = [&]() __attribute__((noinline)) {
        return new (gc) ReportsItsDestruction(&sampler);
    }
    ();
    // The small object is constructed by hand in a 6000-byte allocation to cover the large path
    // too. As this bypasses the class's own operator new, the finalize flag has to be given
    // explicitly.
    ReportsItsDestruction* volatile largeDead =
        static_cast<ReportsItsDestruction*>(gc->alloc(6000, kGCFinalize | kGCZero));
    ::new (largeDead) ReportsItsDestruction(&sampler);
    const void* largeAddress = largeDead;
    largeDead = nullptr;
    gc->collect(false, true);
    for (const void* address : {dead, largeAddress}) {
        const std::vector<Event> events = sampler.about(address);
        // The list's size stands for "not found", so the assertion below fails if no destructor
        // ran.
        size_t destroyedAt = events.size();
        for (size_t i = 0; i < events.size(); ++i)
            if (events[i].kind == Report::kDestroyed) destroyedAt = i;
        ASSERT_LT(destroyedAt, events.size()) << "the object did not die";
        // The allocation must come right before the destructor. A deallocation in this place would
        // mean that the death was reported while the finalizer had yet to run.
        EXPECT_EQ(events[destroyedAt - 1].kind, Report::kAllocation);
        ASSERT_LT(destroyedAt + 1, events.size()) << "the death was not reported";
        // More than one deallocation may follow the finalizer, but no new allocation, as nothing
        // is allocated after the collection.
        for (size_t i = destroyedAt + 1; i < events.size(); ++i)
            EXPECT_EQ(events[i].kind, Report::kDeallocation);
    }
}

TEST_F(MemorySamplerTest, ListsReportBlockReplacementAndDestruction) {
    setThreadMemorySampler(&sampler);
    {
        DataList<int32_t> list(gc);
        const int32_t capacity = int32_t(list.capacity());
        // Filling the list exactly to its capacity keeps the block it has. The next add needs a
        // larger one and causes the first storage report.
        for (int32_t i = 0; i < capacity; ++i) list.add(i);
        EXPECT_EQ(sampler.count(Report::kStorageMoved, &list), 0u);
        list.add(capacity);
        EXPECT_EQ(sampler.count(Report::kStorageMoved, &list), 1u);
        list.setCapacity(20);
        EXPECT_EQ(sampler.count(Report::kStorageMoved, &list), 2u);
        list.destroy();
        // The list reports its own destruction under its own address with size 0, separately from
        // any report about its storage block.
        EXPECT_EQ(sampler.count(Report::kDeallocation, &list), 1u);
        EXPECT_EQ(sampler.about(&list).back().size, 0);
    }
    sampler.events.clear();
    GCList<Node> traced(gc);
    traced.destroy();
    EXPECT_EQ(sampler.count(Report::kDeallocation, &traced), 1u);
}

}  // namespace
}  // namespace Zunder
