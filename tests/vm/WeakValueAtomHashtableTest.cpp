/*
 * Checks that a table with weak values returns live values as the atoms that were added, reads a
 * collected value as undefined, and makes room from dead entries before it grows. SetUp gives each
 * test a fresh table; the collection tests add objects that count their own destruction, run
 * collect(), and then ask the table what is left.
 */
#include "vm/core/WeakValueAtomHashtable.h"

#include <gtest/gtest.h>

#include "tests/vm/AtomTableTestSupport.h"

namespace Quenvar {
namespace {

class WeakValueAtomHashtableTest : public AtomTableTest {
protected:
    void SetUp() override {
        AtomTableTest::SetUp();
        table = newTable<WeakValueAtomHashtable>();
    }
    // Kept out of line so that the new object's pointer lives in a frame that is gone by the time
    // the test collects.
    __attribute__((noinline)) void addDyingValue(Atom key) { table->add(key, obj(&destroyed)); }

    WeakValueAtomHashtable* table = nullptr;
    int destroyed = 0;
};

TEST_F(WeakValueAtomHashtableTest, LiveValuesComeBackAsTheirAtoms) {
    EXPECT_TRUE(table->weakValues());
    EXPECT_FALSE(table->weakKeys());
    const Atom object = obj(), string = str("value"), number = num(-0.25);
    const Atom values[] = {object, string, number, integer(5), kFalseAtom, kNullObjectAtom};
    for (size_t i = 0; i < std::size(values); ++i) table->add(integer(int32_t(i)), values[i]);
    for (size_t i = 0; i < std::size(values); ++i) EXPECT_EQ(table->get(integer(int32_t(i))), values[i]) << i;
    // Adding and reading the object took no counted reference to it.
    EXPECT_EQ(atomCountedObject(object)->refCount(), 0u);
    EXPECT_EQ(table->remove(integer(1)), string);
    EXPECT_FALSE(table->contains(integer(1)));
    EXPECT_EQ(table->get(integer(1)), kUndefinedAtom);
}

TEST_F(WeakValueAtomHashtableTest, ACollectedValueReadsAsUndefinedAndItsEntryGoes) {
    const Atom key = str("key");
    addDyingValue(key);
    EXPECT_TRUE(table->contains(key));
    collect();
    ASSERT_EQ(destroyed, 1);
    EXPECT_EQ(table->get(key), kUndefinedAtom);
    EXPECT_FALSE(table->contains(key));
    EXPECT_TRUE(table->table().hasDeletedItems());
}

TEST_F(WeakValueAtomHashtableTest, RemovingACollectedValueAnswersUndefined) {
    addDyingValue(integer(1));
    collect();
    EXPECT_EQ(table->remove(integer(1)), kUndefinedAtom);
    EXPECT_FALSE(table->contains(integer(1)));
}

TEST_F(WeakValueAtomHashtableTest, DeadEntriesGiveWayBeforeTheTableGrows) {
    WeakValueAtomHashtable* sixteen = new (gc) WeakValueAtomHashtable(gc, 16);
    m_held[1] = sixteen;
    [&]() __attribute__((noinline)) {
        for (int i = 0; i < 5; ++i) sixteen->add(integer(i), obj(&destroyed));
    }
    ();
    collect();
    ASSERT_EQ(destroyed, 5);
    // Keys 10 to 14 differ from the dead 0 to 4, so these adds cannot simply overwrite the old
    // entries in place.
    for (int i = 10; i < 15; ++i) sixteen->add(integer(i), integer(i));
    EXPECT_EQ(sixteen->table().capacity(), 16u);
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(sixteen->contains(integer(i)));
}

}  // namespace
}  // namespace Quenvar
