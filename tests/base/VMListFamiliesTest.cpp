/*
 * Runs one set of list tests over each type in Families, so managed, pointer and plain data lists
 * must agree on length, growth, insertion and removal. The fixture makes eight rooted values
 * before each test and drops them afterwards. Operations that some families lack are detected at
 * compile time, and the test is skipped there.
 */
#include "base/vmpi/VMList.h"

#include <gtest/gtest.h>

#include "tests/base/VMListFamilies.h"

namespace Zunder {
namespace {

// ---------------------------------------------------------------------------------
// Behaviour every family shares

TYPED_TEST_SUITE(VMListFamilies, Families);

TYPED_TEST(VMListFamilies, ConstructionGivesAtLeastFourSlotsAndNoElements) {
    for (uint32_t requested : {0u, 1u, 2u, 3u, 4u}) {
        typename TypeParam::List list(this->gc, requested);
        EXPECT_GE(list.capacity(), 4u) << requested;
        EXPECT_EQ(list.length(), 0u) << requested;
    }
}

TYPED_TEST(VMListFamilies, ConstructionWithInitialValuesTakesThemAll) {
    typename TypeParam::List list(this->gc, 6, this->values);
    ASSERT_EQ(list.length(), 6u);
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(list.get(i), this->values[i]) << i;
}

TYPED_TEST(VMListFamilies, SetBeyondTheLengthLeavesEmptySlotsBefore) {
    typename TypeParam::List list(this->gc, 0);
    list.set(10, this->values[3]);
    ASSERT_EQ(list.length(), 11u);
    // A value-initialised Value is the empty slot: null for pointers, zero for numbers.
    for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(list.get(i), typename TypeParam::Value{}) << i;
    EXPECT_EQ(list.get(10), this->values[3]);
    list.set(4, this->values[5]);
    EXPECT_EQ(list.length(), 11u);
    EXPECT_EQ(list.get(4), this->values[5]);
}

TYPED_TEST(VMListFamilies, GrowthGivesOneAndAQuarterTheRequiredCount) {
    for (uint32_t requested : {4u, 100u}) {
        typename TypeParam::List list(this->gc, requested);
        // The list may round the request up, so the test fills to the real capacity; only the
        // append after that has to grow.
        const uint32_t full = list.capacity();
        for (uint32_t i = 0; i < full; ++i) this->append(list, this->values[i % kValueCount]);
        EXPECT_EQ(list.capacity(), full);
        this->append(list, this->values[1]);
        // With full at 4 the fifth element needs at least 5 + 5 / 4 = 6 slots; with full at 100 it
        // is 101 + 25 = 126.
        EXPECT_GE(list.capacity(), (full + 1) + (full + 1) / 4) << requested;
        ASSERT_EQ(list.length(), full + 1);
        for (uint32_t i = 0; i < full; ++i) ASSERT_EQ(list.get(i), this->values[i % kValueCount]) << i;
        EXPECT_EQ(list.get(full), this->values[1]);
    }
    // From the required count, not from the old capacity.
    typename TypeParam::List list(this->gc, 4);
    // Index 99 requires 100 slots, and 100 + 25 gives 125. A quarter added to the small starting
    // capacity would fall far short.
    list.set(99, this->values[0]);
    EXPECT_GE(list.capacity(), 125u);
}

TYPED_TEST(VMListFamilies, InsertAndRemoveMoveTheTail) {
    const auto* v = this->values;
    typename TypeParam::List list(this->gc, 3, v);
    list.insert(1, v[3], 2);
    EXPECT_EQ(this->contents(list), (std::vector{v[0], v[3], v[3], v[1], v[2]}));
    list.insert(5, v[4], 1);
    EXPECT_EQ(this->contents(list), (std::vector{v[0], v[3], v[3], v[1], v[2], v[4]}));
    // Takes the second copy of v[3], leaving v0 v3 v1 v2 v4; the next two calls then strip both
    // ends.
    EXPECT_EQ(list.removeAt(2), v[3]);
    EXPECT_EQ(list.removeLast(), v[4]);
    EXPECT_EQ(list.removeAt(0), v[0]);
    EXPECT_EQ(this->contents(list), (std::vector{v[3], v[1], v[2]}));
    if constexpr (TypeParam::kTraced) {
        // The vacated slots of a traced list read as empty when the length comes back.
        list.set(5, v[6]);
        EXPECT_EQ(list.get(3), typename TypeParam::Value{});
        EXPECT_EQ(list.get(4), typename TypeParam::Value{});
    }
}

TYPED_TEST(VMListFamilies, IndexOfAnswersNotFoundForAbsentValues) {
    typename TypeParam::List list(this->gc, 0);
    // The condition depends on the template parameter, so for a family without indexOf this branch
    // is discarded instead of failing to compile.
    if constexpr (requires { list.indexOf(this->values[0]); }) {
        EXPECT_EQ(list.indexOf(this->values[0]), 0xFFFFFFFFu);
        typename TypeParam::List filled(this->gc, 4, this->values);
        // Puts a duplicate of v[1] at index 4, so the forward search must answer 1 and the
        // backward search 4.
        filled.add(this->values[1]);
        EXPECT_EQ(filled.indexOf(this->values[1]), 1u);
        EXPECT_EQ(filled.indexOf(this->values[6]), 0xFFFFFFFFu);
        if constexpr (requires { filled.lastIndexOf(this->values[0]); }) {
            EXPECT_EQ(filled.lastIndexOf(this->values[1]), 4u);
            EXPECT_EQ(filled.lastIndexOf(this->values[6]), 0xFFFFFFFFu);
            EXPECT_EQ(list.lastIndexOf(this->values[0]), 0xFFFFFFFFu);
        }
    } else {
        GTEST_SKIP() << "no indexOf in this family";
    }
}

TYPED_TEST(VMListFamilies, ClearGivesStorageBackOnlyAboveFourSlots) {
    typename TypeParam::List small(this->gc, 4);
    if constexpr (requires { small.clear(); }) {
        this->append(small, this->values[0]);
        this->append(small, this->values[1]);
        // Comparing the block's address before and after shows that a small list keeps its
        // storage.
        void* const block = blockOf(small);
        small.clear();
        EXPECT_EQ(small.length(), 0u);
        EXPECT_EQ(blockOf(small), block);

        typename TypeParam::List large(this->gc, 100);
        for (int i = 0; i < 50; ++i) this->append(large, this->values[i % kValueCount]);
        large.clear();
        EXPECT_EQ(large.length(), 0u);
        EXPECT_GE(large.capacity(), 4u);
        // The bound leaves room for rounding above four slots, yet proves that the block for 100
        // was given up.
        EXPECT_LT(large.capacity(), 8u);
        // The list must still be usable on its smaller storage.
        this->append(large, this->values[2]);
        EXPECT_EQ(large.get(0), this->values[2]);
    } else {
        GTEST_SKIP() << "no clear in this family";
    }
}

}  // namespace
}  // namespace Zunder
