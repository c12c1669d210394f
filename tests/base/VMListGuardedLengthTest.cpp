/*
 * Shows that a list operation ends the process when the length in the list's header, or the masked
 * copy kept in its block, has been altered from outside. Each test writes a wrong value through a
 * raw view, runs operations inside EXPECT_DEATH, where a child process dies in place of the test,
 * and then puts the right value back, because the list is used or destroyed afterwards.
 */
#include "base/vmpi/VMList.h"

#include <gtest/gtest.h>

#include "tests/base/VMListFamilies.h"

namespace Zunder {
namespace {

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
    // The shadow is the length XORed with the cookie, so this one decodes to 1000 in a block made
    // for 4 elements. The plain cookie written back afterwards decodes to 0, the true length of
    // the list.
    block->shadowLength = 1000 ^ listCookie();
    EXPECT_DEATH(block->gcTrace(gc, 0), "");
    block->shadowLength = listCookie();
}

}  // namespace
}  // namespace Zunder
