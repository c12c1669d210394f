#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <thread>

#include "base/memory/FixedMalloc.h"
#include "base/memory/FreeQuarantine.h"
#include "base/memory/GCHeap.h"
#include "tests/base/HeapTestSupport.h"

namespace Zunder {
namespace {

size_t quarantineFixedMallocBytes() {
    size_t asked = 0, allocated = 0;
    FixedMalloc::instance()->getUsage(asked, allocated);
    return allocated;
}

// Keeps a value alive in a register or on the stack up to this point.
template <class T>
void keepAlive(const T& value) {
    asm volatile("" : : "g"(value) : "memory");
}

// The sweep scans the stack conservatively, so a test must not leave the addresses of
// blocks it expects to be freed in its own frame or registers. These helpers allocate
// and free in a frame of their own, and the scrub clears the dead stack below the
// caller, where the sweep's frames will later lie; it is not instrumented, so no
// sanitizer red zone between its array and its frame is left unwritten.
__attribute__((noinline)) void freeFreshBlocks(size_t count, size_t size) {
    for (size_t i = 0; i < count; ++i) fixedFree(fixedMalloc(size));
}

__attribute__((noinline)) void freeFreshBlockTwice(size_t size) {
    void* block = fixedMalloc(size);
    fixedFree(block);
    fixedFree(block);
}

__attribute__((noinline, no_sanitize("address"))) void scrubStack() {
    volatile uintptr_t area[4096];
    for (volatile uintptr_t& word : area) word = 0;
}

// Stores into `reference` an address `offset` bytes into a block freed into the
// quarantine, leaving no other copy of the block's address behind.
__attribute__((noinline)) void referToFreedBlock(volatile uintptr_t& reference, size_t size, size_t offset) {
    void* block = fixedMalloc(size);
    fixedFree(block);
    reference = reinterpret_cast<uintptr_t>(block) + offset;
}

class FreeQuarantineTest : public HeapTest {
protected:
    // The test body's frame will lie where earlier tests left their blocks' addresses.
    void SetUp() override {
        initHeap();
        scrubStack();
    }
};

TEST_F(FreeQuarantineTest, HeldBlockSurvivesTheSweepThatFreesUnreferencedOnes) {
    struct Trigger {
        const char* name;
        std::function<void()> freeUntilSwept;
        size_t lastBlockSize;  // the block whose free ran the sweep, queued after it
    };
    // The blocks freed before the one that sweeps leave their addresses in dead stack
    // where the sweep's frames will lie: it is scrubbed before that free.
    const Trigger triggers[] = {
        // 1 held + 1023 fill the 1024 entries; the next free sweeps first.
        {"full queue",
         [] {
             freeFreshBlocks(1023, 16);
             scrubStack();
             freeFreshBlocks(1, 16);
         },
         16},
        // 25 pages (102,400 bytes) reach the byte threshold; the next free sweeps first.
        {"pending bytes",
         [] {
             freeFreshBlocks(1, 100'000);
             scrubStack();
             freeFreshBlocks(1, 48);
         },
         48},
        {"pending bytes of items",
         [] {
             freeFreshBlocks(50, 2016);
             scrubStack();
             freeFreshBlocks(1, 8);
         },
         8},
    };
    for (const Trigger& trigger : triggers) {
        SCOPED_TRACE(trigger.name);
        {
            FreeQuarantineScope scope;
            auto* held = static_cast<char*>(fixedMalloc(64));
            std::memset(held, 0x5A, 64);
            fixedFree(held);
            FreeQuarantine* quarantine = FreeQuarantine::current();
            ASSERT_NE(quarantine, nullptr);
            EXPECT_EQ(quarantine->entryCount(), 1u);

            scrubStack();
            trigger.freeUntilSwept();

            EXPECT_EQ(quarantine->entryCount(), 2u);
            EXPECT_EQ(quarantine->pendingBytes(), trigger.lastBlockSize);
            EXPECT_EQ(quarantineFixedMallocBytes(), 64 + trigger.lastBlockSize);
            for (int i = 0; i < 64; ++i) ASSERT_EQ(held[i], 0x5A) << "held block was released";
            keepAlive(held);
        }
        EXPECT_EQ(FreeQuarantine::current(), nullptr);
        EXPECT_EQ(quarantineFixedMallocBytes(), 0u);
    }
}

TEST_F(FreeQuarantineTest, ReferenceAnywhereInsideABlockKeepsIt) {
    struct Case {
        size_t offset;
        bool kept;
    };
    for (auto [offset, kept] : {Case{0, true}, {1, true}, {63, true}, {64, false}}) {
        SCOPED_TRACE(offset);
        FreeQuarantineScope scope;
        volatile uintptr_t reference = 0;
        referToFreedBlock(reference, 64, offset);
        scrubStack();
        FreeQuarantine::current()->sweep();
        EXPECT_EQ(FreeQuarantine::current()->entryCount(), kept ? 1u : 0u);
        EXPECT_EQ(quarantineFixedMallocBytes(), kept ? 64u : 0u);
        keepAlive(reference);
    }
    EXPECT_EQ(quarantineFixedMallocBytes(), 0u);
}

TEST_F(FreeQuarantineTest, SweepThatKeepsEveryEntryGrowsTheQueue) {
    constexpr size_t kBlocks = 1100;
    {
        FreeQuarantineScope scope;
        void* volatile held[kBlocks];
        for (size_t i = 0; i < kBlocks; ++i) held[i] = fixedMalloc(16);
        for (size_t i = 0; i < kBlocks; ++i) fixedFree(held[i]);
        EXPECT_EQ(FreeQuarantine::current()->entryCount(), kBlocks);
        EXPECT_EQ(quarantineFixedMallocBytes(), kBlocks * 16);
        keepAlive(held);
    }
    EXPECT_EQ(quarantineFixedMallocBytes(), 0u);
}

TEST_F(FreeQuarantineTest, OutermostScopeEndReleasesEverythingWithoutScanning) {
    const uint64_t pagesBefore = GCHeap::instance()->usedPages();
    void* item;
    void* large;
    {
        FreeQuarantineScope scope;
        item = fixedMalloc(64);
        large = fixedMalloc(2 * kPageSize);
        fixedFree(item);
        fixedFree(large);
        FreeQuarantine* quarantine = FreeQuarantine::current();
        EXPECT_EQ(quarantine->entryCount(), 2u);
        EXPECT_EQ(quarantine->pendingBytes(), 64 + 2 * kPageSize);
        EXPECT_EQ(quarantineFixedMallocBytes(), 64 + 2 * kPageSize);  // queued, not freed
    }
    EXPECT_EQ(FreeQuarantine::current(), nullptr);
    EXPECT_EQ(quarantineFixedMallocBytes(), 0u);  // although both addresses are still held below
    EXPECT_EQ(GCHeap::instance()->usedPages(), pagesBefore);
    keepAlive(item);
    keepAlive(large);
}

TEST_F(FreeQuarantineTest, NestedScopesShareOneQuarantineUntilTheOutermostEnds) {
    {
        FreeQuarantineScope outer;
        FreeQuarantine* quarantine = FreeQuarantine::current();
        fixedFree(fixedMalloc(32));
        {
            FreeQuarantineScope inner;
            EXPECT_EQ(FreeQuarantine::current(), quarantine);
            fixedFree(fixedMalloc(48));
            EXPECT_EQ(quarantine->entryCount(), 2u);
        }
        EXPECT_EQ(FreeQuarantine::current(), quarantine);
        EXPECT_EQ(quarantine->entryCount(), 2u);
        EXPECT_EQ(quarantineFixedMallocBytes(), 32u + 48u);
    }
    EXPECT_EQ(FreeQuarantine::current(), nullptr);
    EXPECT_EQ(quarantineFixedMallocBytes(), 0u);
}

TEST_F(FreeQuarantineTest, SuspendMakesFreesImmediateAndReattachesTheQuarantine) {
    FreeQuarantineScope scope;
    FreeQuarantine* quarantine = FreeQuarantine::current();
    fixedFree(fixedMalloc(32));
    {
        FreeQuarantineSuspend suspend;
        EXPECT_EQ(FreeQuarantine::current(), nullptr);
        void* block = fixedMalloc(5000);
        EXPECT_EQ(quarantineFixedMallocBytes(), 32u + 2 * kPageSize);
        fixedFree(block);
        EXPECT_EQ(quarantineFixedMallocBytes(), 32u);
    }
    EXPECT_EQ(FreeQuarantine::current(), quarantine);
    EXPECT_EQ(quarantine->entryCount(), 1u);
    fixedFree(fixedMalloc(48));
    EXPECT_EQ(quarantine->entryCount(), 2u);
}

// Freed twice, a class item would sit twice on its block's free list and its block
// would count one item too few.
TEST_F(FreeQuarantineTest, DuplicateFreesOfOneAddressAreFreedOnce) {
    for (bool bySweep : {true, false}) {
        SCOPED_TRACE(bySweep ? "released by a sweep" : "released at the end of the scope");
        void* keeper = fixedMalloc(48);  // keeps the block, so a second free would reach it
        {
            FreeQuarantineScope scope;
            freeFreshBlockTwice(48);
            EXPECT_EQ(FreeQuarantine::current()->entryCount(), 2u);
            if (bySweep) {
                scrubStack();
                FreeQuarantine::current()->sweep();
                EXPECT_EQ(FreeQuarantine::current()->entryCount(), 0u);
            }
        }
        EXPECT_EQ(quarantineFixedMallocBytes(), 48u);
        void* first = fixedMalloc(48);
        void* second = fixedMalloc(48);
        EXPECT_NE(first, second);
        for (void* block : {first, second, keeper}) fixedFree(block);
        EXPECT_EQ(quarantineFixedMallocBytes(), 0u);
    }
}

TEST_F(FreeQuarantineTest, ReallocQueuesTheOldBlock) {
    void* resized;
    {
        FreeQuarantineScope scope;
        resized = fixedRealloc(fixedMalloc(100), 300);
        EXPECT_EQ(FreeQuarantine::current()->entryCount(), 1u);
        EXPECT_EQ(quarantineFixedMallocBytes(), 104u + 304u);
    }
    EXPECT_EQ(quarantineFixedMallocBytes(), 304u);
    fixedFree(resized);
}

TEST_F(FreeQuarantineTest, QuarantineBelongsToOneThread) {
    FreeQuarantineScope scope;
    void* block = fixedMalloc(64);
    std::thread other([&] {
        EXPECT_EQ(FreeQuarantine::current(), nullptr);
        fixedFree(block);
    });
    other.join();
    EXPECT_EQ(FreeQuarantine::current()->entryCount(), 0u);
    EXPECT_EQ(quarantineFixedMallocBytes(), 0u);
}

}  // namespace
}  // namespace Zunder
