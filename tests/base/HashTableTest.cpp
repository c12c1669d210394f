/*
 * Exercises three associative containers through their public results: a chained hash table that
 * doubles as it fills, a sorted integer map, and a string-keyed table with optional case
 * sensitivity and key ownership. Expected values are either worked out by hand or, in the random
 * test, kept in a parallel std::map that receives the same operations. Subclasses expose what the
 * plain table hides, namely the entries it releases and its bucket-array allocation. Only the
 * oversized bucket-array test needs a page heap and an entry frame, because the refusal it expects
 * is a heap abort.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "base/containers/CStringHashTable.h"
#include "base/containers/HashTable.h"
#include "base/containers/SortedIntMap.h"
#include "base/memory/GCHeap.h"
#include "base/memory/HeapEntryFrame.h"
#include "tests/base/HeapTestSupport.h"

namespace Zunder {
namespace {

// Records what the table releases.
class RecordingTable : public HashTable {
public:
    using HashTable::HashTable;
    // The entries have to be cleared here: once the base destructor runs, virtual calls no longer
    // reach this class's releaseEntry, and the vector it appends to is gone.
    ~RecordingTable() override { clearEntries(); }
    std::vector<std::pair<uintptr_t, uintptr_t>> released;

protected:
    // Stores key and value as a pair in release order, so tests can check which entry was given up
    // and not just how many.
    void releaseEntry(uintptr_t key, uintptr_t value) override { released.emplace_back(key, value); }
};

// A bucket array whose byte size does not fit 32 bits is refused as too large an
// object, before anything is allocated: the heap aborts.
class BucketArrayTable : public HashTable {
public:
    using HashTable::HashTable;
    Bucket** allocArray(size_t count) { return allocBucketArray(count); }
    void freeArray(Bucket** array) { freeBucketArray(array); }
};

class HashTableHeapTest : public HeapTest {};

TEST_F(HashTableHeapTest, BucketArraysPast32BitsOfBytesAreRefusedAsTooLarge) {
    initHeap();
    BucketArrayTable table(0);
    HashTable::Bucket** small = table.allocArray(16);
    ASSERT_NE(small, nullptr);
    table.freeArray(small);
    // Keeps the abort's messages in memory instead of the test output.
    LogCapture quiet;
    HeapEntryFrame frame;
    // With 8-byte pointers, 2^29 buckets take 2^32 bytes, one more than the largest 32-bit size.
    // The abort leaves the lambda early, which run reports as false.
    EXPECT_FALSE(frame.run([&] { table.allocArray(size_t(1) << 29); }));
    EXPECT_EQ(GCHeap::instance()->status(), MemoryStatus::kAbort);
}

// A table built with zero buckets refuses inserts and cannot grow out of that state. The value
// stays 99 to show that a failed lookup does not write to its output.
TEST(HashTable, WithoutBucketsEveryOperationFails) {
    HashTable table(0);
    uintptr_t value = 99;
    EXPECT_FALSE(table.insert(1, 2));
    EXPECT_FALSE(table.lookup(1, &value));
    EXPECT_EQ(value, 99u);
    EXPECT_FALSE(table.remove(1));
    EXPECT_FALSE(table.grow());
    EXPECT_EQ(table.bucketCount(), 0);
}

// Half is rounded down: of 15 buckets it is 7, so the sixth key leaves the size alone and the
// seventh doubles it to 30. Of 30 it is 15, so the fifteenth key doubles it to 60.
TEST(HashTable, GrowsWhenTheCountReachesHalfTheBuckets) {
    HashTable table(15);
    for (uintptr_t key = 1; key <= 6; ++key) table.insert(key, key * 10);
    EXPECT_EQ(table.bucketCount(), 15);
    table.insert(7, 70);
    EXPECT_EQ(table.bucketCount(), 30);
    for (uintptr_t key = 8; key <= 15; ++key) table.insert(key, key * 10);
    EXPECT_EQ(table.bucketCount(), 60);
    // Growing moves entries to a new array, so keys inserted before both doublings are looked up
    // again.
    for (uintptr_t key = 1; key <= 15; ++key) {
        uintptr_t value = 0;
        ASSERT_TRUE(table.lookup(key, &value)) << key;
        EXPECT_EQ(value, key * 10);
    }
    // Half of one bucket rounds down to 0, so the first key already triggers growth. A single
    // insert doubles once, even though one entry is half of the new size of 2.
    HashTable single(1);
    single.insert(5, 5);
    EXPECT_EQ(single.bucketCount(), 2);
}

TEST(HashTable, ReplacingAKeyReleasesTheOldEntryAndKeepsTheCount) {
    RecordingTable table(15);
    table.insert(3, 30);
    table.insert(3, 31);
    EXPECT_EQ(table.count(), 1);
    ASSERT_EQ(table.released.size(), 1u);
    // The released pair carries the old value 30, not the 31 that replaced it.
    EXPECT_EQ(table.released[0], std::make_pair(uintptr_t(3), uintptr_t(30)));
    uintptr_t value = 0;
    EXPECT_TRUE(table.lookup(3, &value));
    EXPECT_EQ(value, 31u);
}

TEST(HashTable, RemoveReleasesAndClearEmptiesEveryChain) {
    RecordingTable table(3);
    EXPECT_FALSE(table.remove(8)) << "absent";
    for (uintptr_t key : {1, 4, 7, 2}) table.insert(key, key);  // 1, 4, 7 share a chain before growing
    EXPECT_TRUE(table.remove(4));
    EXPECT_EQ(table.count(), 3);
    EXPECT_FALSE(table.remove(4));
    table.clear();
    EXPECT_EQ(table.count(), 0);
    // One release comes from remove(4) and three from clear. The second remove(4) finds nothing
    // and so must release nothing.
    EXPECT_EQ(table.released.size(), 4u);
    uintptr_t value;
    EXPECT_FALSE(table.lookup(1, &value));
}

TEST(HashTable, AgreesWithAMapOverRandomOperations) {
    HashTable table(15);
    std::map<uintptr_t, uintptr_t> expected;
    // The constant seed makes the sequence of operations the same in each run, so a failure can be
    // reproduced.
    std::mt19937 random(7);
    for (int step = 0; step < 20000; ++step) {
        // With 500 possible keys and 20000 steps, replacements and removals of present keys happen
        // often. Key 0 is in the range and must behave like any other key.
        const uintptr_t key = random() % 500;
        if (random() % 3) {
            table.insert(key, step);
            expected[key] = uintptr_t(step);
        } else {
            // erase answers how many elements it removed, 0 or 1, so the table must report success
            // exactly when the map held the key.
            EXPECT_EQ(table.remove(key), expected.erase(key) == 1);
        }
    }
    EXPECT_EQ(size_t(table.count()), expected.size());
    size_t visited = 0;
    // The callback captures nothing and gets its state through a void pointer, so the map and the
    // counter are bundled into one pair.
    std::pair<std::map<uintptr_t, uintptr_t>*, size_t*> state(&expected, &visited);
    table.forEachUntil(
        [](uintptr_t key, uintptr_t value, void* context) {
            auto* state = static_cast<std::pair<std::map<uintptr_t, uintptr_t>*, size_t*>*>(context);
            // at() throws for an unknown key, so an entry that the map does not hold fails the
            // test too.
            EXPECT_EQ(state->first->at(key), value);
            ++*state->second;
            // Returning true continues the walk; otherwise the visited count below would fall
            // short.
            return true;
        },
        &state);
    EXPECT_EQ(visited, expected.size());
}

// A miss answers the bitwise complement of the insertion point, which is negative even for point
// 0. For 25 the point is 2, giving ~2 = -3; for 5 it is 0, giving -1. The floor is -1 when no key
// is small enough, and the ceiling equals the count, 3, when none is large enough.
TEST(SortedIntMap, FindAnswersTheIndexOrTheComplementOfTheInsertionPoint) {
    SortedIntMap map;
    for (int32_t key : {10, 20, 30}) map.put(key, uint64_t(key) * 2);
    struct Case {
        int32_t key, find, floor, ceiling;
    };
    for (auto [key, find, floor, ceiling] :
         {Case{20, 1, 1, 1}, {25, -3, 1, 2}, {5, -1, -1, 0}, {35, -4, 2, 3}, {10, 0, 0, 0}}) {
        EXPECT_EQ(map.find(key), find) << key;
        EXPECT_EQ(map.floorIndex(key), floor) << key;
        EXPECT_EQ(map.ceilingIndex(key), ceiling) << key;
    }
    EXPECT_EQ(map.valueAt(2), 60u);
    // Out-of-range indices answer a fixed value instead of failing. Neither answer is proof of a
    // bad index, since 0 can be a stored value and -1 a stored key.
    EXPECT_EQ(map.valueAt(3), 0u);
    EXPECT_EQ(map.keyAt(-1), -1);
}

TEST(SortedIntMap, PutKeepsKeysSortedAndReturnsReplacedValues) {
    SortedIntMap map(0);
    EXPECT_EQ(map.capacity(), 0);
    EXPECT_EQ(map.floorIndex(3), -1);
    std::vector<int32_t> capacities;
    for (int32_t key : {5, -3, 9, 0, -100, 7, 2, 8, 1}) {
        // put answers 0 for a new key. Adding 1000 keeps the stored values nonzero (the lowest is
        // 900), so a replaced value could not be mistaken for that 0.
        EXPECT_EQ(map.put(key, uint64_t(key + 1000)), 0u);
        capacities.push_back(map.capacity());
    }
    // Room is added only when the array is full: the first key makes 4 slots, the fifth 8 and the
    // ninth 16.
    EXPECT_EQ(capacities, (std::vector<int32_t>{4, 4, 4, 4, 8, 8, 8, 8, 16}));
    EXPECT_EQ(map.put(7, 1), 1007u);
    for (int32_t i = 1; i < map.count(); ++i) EXPECT_LT(map.keyAt(i - 1), map.keyAt(i));
    EXPECT_TRUE(map.contains(-100));
    EXPECT_FALSE(map.contains(4));
    map.clear();
    EXPECT_EQ(map.count(), 0);
    // Clearing drops the entries but keeps the storage for reuse.
    EXPECT_EQ(map.capacity(), 16);
}

}  // namespace
}  // namespace Zunder

namespace Zunder {
namespace {

TEST(CStringHashTable, CaseInsensitiveTablesFindOtherSpellings) {
    // Spellings that compare equal must hash equally, or a lookup would search the wrong chain.
    EXPECT_EQ(hashCStringNoCase("Shift_JIS"), hashCStringNoCase("SHIFT_jis"));
    EXPECT_EQ(hashCStringNoCase(""), 0u);
    struct Case {
        bool caseSensitive;
        const char* lookedUp;
        bool found;
    };
    for (auto [caseSensitive, lookedUp, found] : {Case{false, "utf-8", true},
                                                  {false, "UTF-8", true},
                                                  {true, "UTF-8", true},
                                                  {true, "utf-8", false}}) {
        CStringHashTable table(15);
        // Set while the table is still empty, so that its one key is stored and looked up under
        // the same rule.
        if (caseSensitive) table.flags |= CStringHashTable::kCaseSensitive;
        table.insert("UTF-8", 65001);
        uintptr_t value = 0;
        EXPECT_EQ(table.lookup(lookedUp, &value), found) << lookedUp << caseSensitive;
        if (found) {
            EXPECT_EQ(value, 65001u);
        }
    }
}

TEST(CStringHashTable, OwnedKeysAreFreedWhenReplacedRemovedOrCleared) {
    // Under the sanitizers a key freed twice or never would be reported.
    CStringHashTable table(127);
    table.flags |= CStringHashTable::kOwnsKeys;
    // Ownership lets the table free its keys, so they must come from malloc; a string literal
    // would not do. The extra byte holds the terminator.
    auto owned = [](const char* text) {
        char* copy = static_cast<char*>(std::malloc(std::strlen(text) + 1));
        std::strcpy(copy, text);
        return copy;
    };
    table.insert(owned("alpha"), 1);
    char* newKey = owned("ALPHA");
    table.insert(newKey, 2);  // replaces: the old key is freed, the new one kept
    EXPECT_EQ(table.count(), 1);
    table.insert(owned("beta"), 3);
    // The argument is only compared. The owned copy of the key is freed, while this literal stays
    // the caller's.
    EXPECT_TRUE(table.remove("beta"));
    EXPECT_FALSE(table.lookup(nullptr, nullptr)) << "a null key equals nothing";
    // Left in the table on purpose, so that its key is freed when the table goes out of scope.
    table.insert(owned("gamma"), 4);
}

}  // namespace
}  // namespace Zunder
