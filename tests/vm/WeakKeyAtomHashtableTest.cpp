#include "vm/core/WeakKeyAtomHashtable.h"

#include <gtest/gtest.h>

#include "tests/vm/AtomTableTestSupport.h"

namespace Quenvar {
namespace {

class WeakKeyAtomHashtableTest : public AtomTableTest {
protected:
    void SetUp() override {
        AtomTableTest::SetUp();
        table = newTable<WeakKeyAtomHashtable>();
    }
    // Adds an entry whose key object nothing else holds.
    __attribute__((noinline)) void addDyingKey(Atom value) { table->add(obj(&destroyed), value); }

    WeakKeyAtomHashtable* table = nullptr;
    int destroyed = 0;
};

TEST_F(WeakKeyAtomHashtableTest, LiveKeysOfEveryKindAreFound) {
    const Atom object = obj(), string = str("key"), number = num(1.5);
    EXPECT_TRUE(table->weakKeys());
    EXPECT_FALSE(table->weakValues());
    for (Atom key : {object, string, number, integer(3), kTrueAtom})
        EXPECT_TRUE(table->add(key, integer(int32_t(key & 7))));
    for (Atom key : {object, string, number, integer(3), kTrueAtom}) {
        EXPECT_TRUE(table->contains(key));
        EXPECT_EQ(table->get(key), integer(int32_t(key & 7)));
    }
    EXPECT_FALSE(table->add(object, integer(9)));
    EXPECT_EQ(table->get(object), integer(9));
    EXPECT_EQ(table->remove(object), integer(9));
    EXPECT_FALSE(table->contains(object));
    // Lookups of objects the table never saw find nothing and make no weak reference.
    const Atom stranger = obj();
    EXPECT_EQ(table->get(stranger), kUndefinedAtom);
    EXPECT_FALSE(Zunder::GC::stateOf(atomPtr(stranger)) & Zunder::kGCHasWeakRef);
}

TEST_F(WeakKeyAtomHashtableTest, KeysDoNotKeepTheirObjectsAlive) {
    const Atom kept = obj(&destroyed);
    table->add(kept, integer(1));
    addDyingKey(integer(2));
    EXPECT_EQ(atomCountedObject(kept)->refCount(), 0u);
    table->table().add(integer(0), kept);  // the one counted reference to `kept`
    collect();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(table->get(kept), integer(1));
}

TEST_F(WeakKeyAtomHashtableTest, TheWalkSkipsAndDeletesEntriesWhoseKeyDied) {
    // The live entries go in first: a collector that reaps at every allocation may
    // take the dying keys at once, and a later add could then reuse their places.
    table->add(integer(10), integer(1));
    const Atom survivor = str("survivor");
    newTable()->add(integer(0), survivor);  // the string's one counted reference
    table->add(survivor, integer(4));
    addDyingKey(integer(2));
    addDyingKey(integer(3));
    collect();
    ASSERT_EQ(destroyed, 2);
    EXPECT_EQ(table->table().count(), 4u);

    std::vector<Atom> values;
    for (uint32_t index = table->next(0); index; index = table->next(index))
        values.push_back(table->table().valueAt(index));
    EXPECT_EQ(values, (std::vector<Atom>{integer(1), integer(4)}));
    EXPECT_TRUE(table->table().hasDeletedItems());
    EXPECT_EQ(table->get(survivor), integer(4));
    for (uint32_t index = table->next(0); index; index = table->next(index)) values.push_back(0);
    EXPECT_EQ(values.size(), 4u);
}

TEST_F(WeakKeyAtomHashtableTest, DeadEntriesGiveWayBeforeTheTableGrows) {
    WeakKeyAtomHashtable* sixteen = new (gc) WeakKeyAtomHashtable(gc, 16);
    m_held[1] = sixteen;
    [&]() __attribute__((noinline)) {
        for (int i = 0; i < 5; ++i) sixteen->add(obj(&destroyed), integer(i));
    }
    ();
    collect();
    ASSERT_EQ(destroyed, 5);
    for (int i = 0; i < 5; ++i) sixteen->add(integer(i), integer(i));
    EXPECT_EQ(sixteen->table().capacity(), 16u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(sixteen->get(integer(i)), integer(i));
}

}  // namespace
}  // namespace Quenvar
