#include "vmpi/VMList.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "GCTestSupport.h"
#include "VMListTestSupport.h"
#include "memory/GCRoot.h"

namespace Zunder {
namespace {

// ---------------------------------------------------------------------------------
// Behaviour every family shares

constexpr int kValueCount = 8;

struct GCListFamily {
    using List = GCList<Node>;
    using Value = Node*;
    static constexpr bool kTraced = true;
    static Value make(GC* gc, int /*i*/) { return new (gc) Node; }
    static void drop(Value /*value*/) {}
};

// The pool holds one count of its own on each value, so a reap leaves them alone.
struct RCListFamily {
    using List = RCList<Counted>;
    using Value = Counted*;
    static constexpr bool kTraced = true;
    static Value make(GC* gc, int /*i*/) {
        auto* value = new (gc) Counted;
        value->incrementRef();
        return value;
    }
    static void drop(Value value) { value->decrementRef(); }
};

struct AtomListFamily {
    using List = AtomList;
    using Value = Atom;
    static constexpr bool kTraced = true;
    static Value make(GC* /*gc*/, int i) { return intAtom(i + 1); }
    static void drop(Value /*value*/) {}
};

int g_pointees[kValueCount];

struct UnmanagedPointerListFamily {
    using List = UnmanagedPointerList<int>;
    using Value = int*;
    static constexpr bool kTraced = false;
    static Value make(GC* /*gc*/, int i) { return &g_pointees[i]; }
    static void drop(Value /*value*/) {}
};

template <class T>
struct DataListFamily {
    using List = DataList<T>;
    using Value = T;
    static constexpr bool kTraced = false;
    static Value make(GC* /*gc*/, int i) {
        if constexpr (std::is_same_v<T, double>)
            return i + 0.25;
        else if constexpr (std::is_same_v<T, uint32_t>)
            return 0xF0000000u + uint32_t(i);
        else
            return -7 * (i + 1);
    }
    static void drop(Value /*value*/) {}
};

template <class F>
class VMListFamilies : public GCTest {
protected:
    using List = typename F::List;
    using Value = typename F::Value;

    void SetUp() override {
        GCTest::SetUp();
        m_root = std::make_unique<GCRoot>(gc, values, sizeof values);
        for (int i = 0; i < kValueCount; ++i) values[i] = F::make(gc, i);
    }
    void TearDown() override {
        for (Value value : values) F::drop(value);
        m_root.reset();
        GCTest::TearDown();
    }

    // Appends by insert at the end: the one way of growing every family offers.
    void append(List& list, Value value) { list.insert(list.length(), value, 1); }

    std::vector<Value> contents(const List& list) {
        std::vector<Value> result;
        for (uint32_t i = 0; i < list.length(); ++i) result.push_back(list.get(i));
        return result;
    }

    Value values[kValueCount] = {};

private:
    std::unique_ptr<GCRoot> m_root;
};

using Families = ::testing::Types<GCListFamily, RCListFamily, AtomListFamily, UnmanagedPointerListFamily,
                                  DataListFamily<int32_t>, DataListFamily<uint32_t>, DataListFamily<double>>;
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
    for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(list.get(i), typename TypeParam::Value{}) << i;
    EXPECT_EQ(list.get(10), this->values[3]);
    list.set(4, this->values[5]);
    EXPECT_EQ(list.length(), 11u);
    EXPECT_EQ(list.get(4), this->values[5]);
}

TYPED_TEST(VMListFamilies, GrowthGivesOneAndAQuarterTheRequiredCount) {
    for (uint32_t requested : {4u, 100u}) {
        typename TypeParam::List list(this->gc, requested);
        const uint32_t full = list.capacity();
        for (uint32_t i = 0; i < full; ++i) this->append(list, this->values[i % kValueCount]);
        EXPECT_EQ(list.capacity(), full);
        this->append(list, this->values[1]);
        EXPECT_GE(list.capacity(), (full + 1) + (full + 1) / 4) << requested;
        ASSERT_EQ(list.length(), full + 1);
        for (uint32_t i = 0; i < full; ++i) ASSERT_EQ(list.get(i), this->values[i % kValueCount]) << i;
        EXPECT_EQ(list.get(full), this->values[1]);
    }
    // From the required count, not from the old capacity.
    typename TypeParam::List list(this->gc, 4);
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
    if constexpr (requires { list.indexOf(this->values[0]); }) {
        EXPECT_EQ(list.indexOf(this->values[0]), 0xFFFFFFFFu);
        typename TypeParam::List filled(this->gc, 4, this->values);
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
        void* const block = blockOf(small);
        small.clear();
        EXPECT_EQ(small.length(), 0u);
        EXPECT_EQ(blockOf(small), block);

        typename TypeParam::List large(this->gc, 100);
        for (int i = 0; i < 50; ++i) this->append(large, this->values[i % kValueCount]);
        large.clear();
        EXPECT_EQ(large.length(), 0u);
        EXPECT_GE(large.capacity(), 4u);
        EXPECT_LT(large.capacity(), 8u);
        this->append(large, this->values[2]);
        EXPECT_EQ(large.get(0), this->values[2]);
    } else {
        GTEST_SKIP() << "no clear in this family";
    }
}

// ---------------------------------------------------------------------------------
// Guarded lengths

template <class F>
class VMListDeathTest : public VMListFamilies<F> {};
TYPED_TEST_SUITE(VMListDeathTest, Families);

TYPED_TEST(VMListDeathTest, ACorruptedLengthStopsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    typename TypeParam::List list(this->gc, 3, this->values);
    lengthFieldOf(list, TypeParam::kTraced) = 2;
    EXPECT_DEATH((void)list.get(0), "");
    EXPECT_DEATH(this->append(list, this->values[0]), "");
    lengthFieldOf(list, TypeParam::kTraced) = 3;
    EXPECT_EQ(list.length(), 3u);
}

TYPED_TEST(VMListDeathTest, ACorruptedShadowLengthStopsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    typename TypeParam::List list(this->gc, 3, this->values);
    uint32_t& shadow = shadowOf(blockOf(list), TypeParam::kTraced);
    shadow ^= 0x100;
    EXPECT_DEATH((void)list.length(), "");
    EXPECT_DEATH((void)list.removeLast(), "");
    shadow ^= 0x100;
    EXPECT_EQ(list.removeLast(), this->values[2]);
}

class VMListAtomsDeathTest : public GCTest {};

TEST_F(VMListAtomsDeathTest, SetLengthFieldToAnotherValueStopsTheNextOperation) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    AtomList list(gc, 4);
    list.add(intAtom(1));
    list.setLengthField(1);
    EXPECT_EQ(list.length(), 1u);
    list.setLengthField(3);
    EXPECT_DEATH((void)list.get(0), "");
    list.setLengthField(1);
    EXPECT_EQ(list.get(0), intAtom(1));
}

// The tracer trusts the block alone, so a shadow beyond the block's capacity must stop
// it rather than let the collector read past the block.
TEST_F(VMListAtomsDeathTest, TracingABlockWhoseShadowExceedsItsCapacityStops) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    GCList<Node> list(gc, 4);
    auto* block = static_cast<TracedListData<Node*>*>(blockOf(list));
    block->shadowLength = 1000 ^ listCookie();
    EXPECT_DEATH(block->gcTrace(gc, 0), "");
    block->shadowLength = listCookie();
}

}  // namespace
}  // namespace Zunder
