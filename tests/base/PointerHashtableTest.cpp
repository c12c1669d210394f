#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <unordered_map>
#include <vector>

#include "base/memory/GCHeap.h"
#include "base/memory/HeapEntryFrame.h"
#include "base/memory/PointerHashtable.h"
#include "tests/base/FailingPlatformMemory.h"
#include "tests/base/HeapTestSupport.h"

namespace Zunder {
namespace {

using memfail::FailingPlatformMemory;
using memfail::MemoryCall;
using memfail::ScopedPlatformMemory;
using Entry = PointerHashtable::Entry;

// Key n has home slot n modulo the capacity, so a test places keys where it wants them.
const void* key(uintptr_t n) {
    return reinterpret_cast<const void*>(n * 8);
}
const void* value(uintptr_t n) {
    return reinterpret_cast<const void*>(0x50000 + n);
}
const void* const kDeleted = reinterpret_cast<const void*>(PointerHashtable::kDeletedKey);

void putKeys(PointerHashtable& table, std::initializer_list<uintptr_t> keys) {
    for (uintptr_t n : keys) table.put(key(n), value(n));
}

void putKeys(PointerHashtable& table, uintptr_t first, uintptr_t last) {
    for (uintptr_t n = first; n <= last; ++n) table.put(key(n), value(n));
}

// The live entries, in slot order.
std::vector<std::pair<const void*, const void*>> liveEntries(const PointerHashtable& table) {
    std::vector<std::pair<const void*, const void*>> entries;
    table.forEachLive([&](const void* k, const void* v) { entries.emplace_back(k, v); });
    return entries;
}

TEST(PointerHashtable, FindSlotProbesWithSteps1And2And3PassingDeletedSlots) {
    const void* probed = key(5);  // home slot 5 of 16, or 14 for the wrapping case
    struct Case {
        const char* name;
        std::map<uint32_t, const void*> slots;
        const void* key;
        uint32_t expected;
    };
    const Case cases[] = {
        {"home slot empty", {}, probed, 5},
        {"home taken", {{5, key(21)}}, probed, 6},
        {"then +2", {{5, key(21)}, {6, key(6)}}, probed, 8},
        {"deleted slots are passed", {{5, kDeleted}, {6, kDeleted}, {8, key(37)}}, probed, 11},
        {"the key itself stops the probe", {{5, key(21)}, {6, key(6)}, {8, probed}}, probed, 8},
        {"wraps modulo the capacity", {{14, key(30)}, {15, key(15)}}, key(14), 1},
    };
    for (const Case& c : cases) {
        Entry entries[16] = {};
        for (const auto& [slot, k] : c.slots) entries[slot].key = k;
        EXPECT_EQ(PointerHashtable::findSlot(c.key, entries, 16), c.expected) << c.name;
    }
}

TEST(PointerHashtable, EmptyTableTakesSixteenSlotsWithItsFirstKey) {
    PointerHashtable table;
    EXPECT_EQ(table.capacity(), 0u);
    EXPECT_EQ(table.get(key(3)), nullptr);
    EXPECT_EQ(table.remove(key(3)), nullptr);
    EXPECT_TRUE(liveEntries(table).empty());
    table.resize(false);
    table.resize(true);
    EXPECT_EQ(table.capacity(), 0u);

    table.put(key(3), value(3));
    EXPECT_EQ(table.capacity(), 16u);
    EXPECT_EQ(table.used(), 1u);
    EXPECT_EQ(table.get(key(3)), value(3));
}

// A put that finds no free slot on its path grows the table once three quarters of the
// slots are used, deleted ones included; the new array holds only the live keys.
TEST(PointerHashtable, PutGrowsAtThreeQuartersUsedAndRehashesOnlyLiveKeys) {
    struct Case {
        uintptr_t keys;     // keys 1..keys fill slots 1..keys of 16
        uintptr_t removed;  // keys 1..removed are then removed without shrinking
        uint32_t capacity;  // after key 13 (home slot 13) is put
        uint32_t used;
    };
    const Case cases[] = {
        {11, 0, 16, 12},  // 11 used: below the threshold
        {12, 0, 32, 13},
        {12, 2, 32, 11},  // 10 live is more than half of 16: doubles
        {12, 5, 16, 8},   // 7 live: the same size, without the deleted slots
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.keys << " keys, " << c.removed << " removed");
        PointerHashtable table(16);
        putKeys(table, 1, c.keys);
        for (uintptr_t n = 1; n <= c.removed; ++n) table.remove(key(n), false);
        ASSERT_EQ(table.used(), c.keys);

        table.put(key(13), value(13));
        EXPECT_EQ(table.capacity(), c.capacity);
        EXPECT_EQ(table.used(), c.used);
        EXPECT_EQ(table.count(), c.keys - c.removed + 1);
        EXPECT_EQ(table.deleted(), 0u);
        for (uintptr_t n = 1; n <= 13; ++n) {
            const bool live = n > c.removed && (n <= c.keys || n == 13);
            EXPECT_EQ(table.get(key(n)), live ? value(n) : nullptr) << "key " << n;
        }
        // Deleted markers, had they been carried over, would all sit at the home slot of
        // key 1, slot 0; a key with that home must find it empty.
        table.put(key(c.capacity), value(0));
        EXPECT_EQ(table.used(), c.used + 1);
        EXPECT_EQ(table.deleted(), 0u);
    }
}

TEST(PointerHashtable, KeyBehindADeletedSlotIsStillFound) {
    PointerHashtable table(16);
    putKeys(table, {1, 17, 33});  // one home slot: they sit at 1, 2 and 4
    EXPECT_EQ(table.remove(key(1), false), value(1));
    EXPECT_EQ(table.remove(key(17), false), value(17));
    EXPECT_EQ(table.get(key(1)), nullptr);
    EXPECT_EQ(table.get(key(33)), value(33));
    EXPECT_EQ(table.remove(key(33), false), value(33));
    EXPECT_EQ(table.get(key(33)), nullptr);
    EXPECT_EQ(table.deleted(), 3u);
}

TEST(PointerHashtable, PutReplacesTheValueOfAKeyEvenBehindADeletedSlot) {
    PointerHashtable table(16);
    putKeys(table, {1, 17, 33});
    table.remove(key(1), false);

    table.put(key(33), value(99));
    EXPECT_EQ(table.get(key(33)), value(99));
    EXPECT_EQ(table.count(), 2u);
    EXPECT_EQ(table.deleted(), 1u) << "the deleted slot on the path must stay free";
    // A second copy of the key would surface once the first is removed.
    EXPECT_EQ(table.remove(key(33), false), value(99));
    EXPECT_EQ(table.get(key(33)), nullptr);
}

TEST(PointerHashtable, NewKeyTakesTheFirstDeletedSlotOnItsPath) {
    PointerHashtable table(16);
    putKeys(table, {1, 17, 33});
    table.remove(key(1), false);
    table.remove(key(17), false);

    table.put(key(49), value(49));  // home 1: takes slot 1, the first deleted slot
    table.put(key(2), value(2));    // home 2: finds slot 2 still deleted and takes it
    EXPECT_EQ(table.used(), 3u);
    EXPECT_EQ(table.deleted(), 0u);
    using Pair = std::pair<const void*, const void*>;
    EXPECT_EQ(liveEntries(table),
              (std::vector<Pair>{{key(49), value(49)}, {key(2), value(2)}, {key(33), value(33)}}));
}

TEST(PointerHashtable, RemoveShrinksWhenFewerThanAFifthOfTheSlotsAreLive) {
    struct Case {
        uint32_t capacity;
        uintptr_t keys;  // one of them is removed
        bool allowShrink;
        uint32_t capacityAfter;
        uint32_t deletedAfter;
    };
    const Case cases[] = {
        {64, 13, true, 32, 0},   // 12 live × 5 < 64: halves
        {64, 14, true, 64, 1},   // 13 live × 5 ≥ 64: no resize
        {64, 13, false, 64, 1},  // no shrinking asked
        {16, 3, true, 16, 0},    // 16 is never halved, but the rehash drops the deleted slot
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.capacity << " slots, " << c.keys << " keys, shrink " << c.allowShrink);
        PointerHashtable table(c.capacity);
        putKeys(table, 1, c.keys);
        EXPECT_EQ(table.remove(key(1), c.allowShrink), value(1));
        EXPECT_EQ(table.capacity(), c.capacityAfter);
        EXPECT_EQ(table.deleted(), c.deletedAfter);
        EXPECT_EQ(table.count(), c.keys - 1);
        EXPECT_EQ(table.get(key(1)), nullptr);
        for (uintptr_t n = 2; n <= c.keys; ++n) EXPECT_EQ(table.get(key(n)), value(n)) << "key " << n;
    }
}

TEST(PointerHashtable, FailedMayFailResizeLeavesTheTableAsItWas) {
    FailingPlatformMemory platform;
    ScopedPlatformMemory installed(platform);
    PointerHashtable table(16);
    putKeys(table, 1, 10);
    table.remove(key(4), false);  // 9 live: more than half, so a resize doubles

    platform.failOn(MemoryCall::Alloc, 1);
    const int callsBefore = platform.callCount(MemoryCall::Alloc);
    table.resize(true);
    EXPECT_EQ(platform.callCount(MemoryCall::Alloc), callsBefore + 1) << "one attempt, no retry";
    EXPECT_EQ(table.capacity(), 16u);
    EXPECT_EQ(table.used(), 10u);
    EXPECT_EQ(table.deleted(), 1u);
    for (uintptr_t n = 1; n <= 10; ++n)
        EXPECT_EQ(table.get(key(n)), n == 4 ? nullptr : value(n)) << "key " << n;

    table.resize(true);
    EXPECT_EQ(table.capacity(), 32u);
    EXPECT_EQ(table.used(), 9u);
    EXPECT_EQ(table.deleted(), 0u);
    for (uintptr_t n = 1; n <= 10; ++n)
        EXPECT_EQ(table.get(key(n)), n == 4 ? nullptr : value(n)) << "key " << n;
}

class PointerHashtableHeapTest : public HeapTest {};

TEST_F(PointerHashtableHeapTest, MayFailResizeDoesNothingOnceTheHeapHasAborted) {
    FailingPlatformMemory platform;
    ScopedPlatformMemory installed(platform);
    initHeap();
    PointerHashtable table(16);
    putKeys(table, 1, 10);
    LogCapture quiet;
    HeapEntryFrame frame;
    ASSERT_FALSE(frame.run([] { GCHeap::signalObjectTooLarge(); }));
    ASSERT_EQ(GCHeap::instance()->status(), MemoryStatus::kAbort);

    const int callsBefore = platform.callCount(MemoryCall::Alloc);
    table.resize(true);
    EXPECT_EQ(platform.callCount(MemoryCall::Alloc), callsBefore);
    EXPECT_EQ(table.capacity(), 16u);

    table.resize(false);
    EXPECT_EQ(table.capacity(), 32u);
    EXPECT_EQ(table.get(key(10)), value(10));
}

TEST(PointerHashtable, ForEachLiveLetsTheVisitorRemoveTheKeyItIsGiven) {
    PointerHashtable table(64);
    putKeys(table, 1, 40);
    for (uintptr_t n = 1; n <= 5; ++n) table.remove(key(n), false);

    std::multiset<const void*> visited;
    table.forEachLive([&](const void* k, const void* v) {
        visited.insert(k);
        const uintptr_t n = reinterpret_cast<uintptr_t>(k) / 8;
        EXPECT_EQ(v, value(n));
        if (n % 2) {
            EXPECT_EQ(table.remove(k, false), v);
        }
    });

    std::multiset<const void*> expected;
    for (uintptr_t n = 6; n <= 40; ++n) expected.insert(key(n));
    EXPECT_EQ(visited, expected) << "every live key once, none of the deleted ones";
    EXPECT_EQ(table.capacity(), 64u);
    for (uintptr_t n = 1; n <= 40; ++n)
        EXPECT_EQ(table.get(key(n)), n > 5 && n % 2 == 0 ? value(n) : nullptr) << n;
}

TEST(PointerHashtable, AgreesWithAMapUnderRandomPutsAndRemoves) {
    std::mt19937_64 random(20240611);
    // Keys as the collector sees them: a dense run of object addresses, plus addresses
    // spread over the whole 64-bit range.
    std::vector<const void*> keys;
    for (uintptr_t n = 0; n < 1500; ++n)
        keys.push_back(reinterpret_cast<const void*>(0x7f3a00100000 + n * 16));
    while (keys.size() < 3000) {
        const uintptr_t bits = random() & ~uintptr_t(7);
        if (bits > PointerHashtable::kDeletedKey) keys.push_back(reinterpret_cast<const void*>(bits));
    }

    PointerHashtable table;
    std::unordered_map<const void*, const void*> oracle;
    std::set<uint32_t> capacitiesSeen;
    for (int op = 0; op < 100'000; ++op) {
        // Phases that mostly fill and mostly empty the table, so it grows and shrinks.
        const bool filling = (op / 10'000) % 2 == 0;
        const void* k = keys[random() % keys.size()];
        const uint64_t roll = random() % 100;
        if (roll < (filling ? 80u : 25u)) {
            const void* v = reinterpret_cast<const void*>(random() | 1);
            table.put(k, v);
            oracle[k] = v;
        } else if (roll < 99) {
            const bool allowShrink = random() % 2;
            auto found = oracle.find(k);
            ASSERT_EQ(table.remove(k, allowShrink), found == oracle.end() ? nullptr : found->second)
                << "op " << op;
            if (found != oracle.end()) oracle.erase(found);
        } else {
            table.resize(random() % 2);
        }
        ASSERT_EQ(table.count(), oracle.size()) << "op " << op;
        ASSERT_LE(uint64_t(table.used()) * 4, uint64_t(table.capacity()) * 3) << "op " << op;
        capacitiesSeen.insert(table.capacity());

        if (op % 5'000 == 0) {
            std::unordered_map<const void*, const void*> seen;
            table.forEachLive(
                [&](const void* lk, const void* lv) { EXPECT_TRUE(seen.emplace(lk, lv).second); });
            ASSERT_EQ(seen, oracle) << "op " << op;
            for (const void* probe : keys) {
                auto found = oracle.find(probe);
                ASSERT_EQ(table.get(probe), found == oracle.end() ? nullptr : found->second) << "op " << op;
            }
        }
    }
    EXPECT_GE(capacitiesSeen.size(), 5u) << "the walk should have grown and shrunk the table";
}

}  // namespace
}  // namespace Zunder
