#include "vm/core/AtomTableHolder.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/vm/AtomTableTestSupport.h"

namespace Quenvar {
namespace {

class AtomTableHolderTest : public AtomTableTest {
protected:
    void SetUp() override {
        AtomTableTest::SetUp();
        kept = latin1("kept by the test");
        m_held[0] = kept;
        // The one counted reference besides the holder's, so the string outlives it.
        newTable()->table().add(integer(0), stringToAtom(kept));
    }

    // Fills a holder that only the stack refers to with entries that nothing else holds,
    // plus one entry whose key is `kept`, and answers the holder.
    __attribute__((noinline)) AtomTableHolder* holderOfCountedEntries() {
        auto* holder = new (gc) AtomTableHolder(gc, 2);
        for (int i = 0; i < 40; ++i) holder->table().add(integer(i), obj(&destroyed));
        holder->table().add(stringToAtom(kept), str("value of kept"));
        return holder;
    }

    // Keys compare by identity, so lookups need the canonical string of a text.
    Atom name(int i) { return stringToAtom(core->internStringLatin1(("k" + std::to_string(i)).c_str())); }

    String* kept = nullptr;
    int destroyed = 0;
};

TEST_F(AtomTableHolderTest, OwnersUseTheEmbeddedTableDirectly) {
    AtomTableHolder* holder = newTable<AtomTableHolder>(5);
    AtomHashtable& table = holder->table();
    EXPECT_EQ(table.capacity(), 8u);
    const Atom key = str("key");
    EXPECT_TRUE(table.add(key, integer(1)));
    EXPECT_FALSE(table.add(key, integer(2)));
    EXPECT_EQ(table.get(key), integer(2));
    EXPECT_EQ(table.remove(key), integer(2));
    EXPECT_FALSE(table.contains(key));
    EXPECT_EQ(newTable<AtomTableHolder>(0)->table().capacity(), 2u);
}

TEST_F(AtomTableHolderTest, EntriesHeldOnlyThroughTheHolderSurviveCollections) {
    AtomTableHolder* holder = newTable<AtomTableHolder>();
    AtomHashtable& table = holder->table();
    // Enough entries for several rebuilds, each of which installs a new array.
    [&]() __attribute__((noinline)) {
        for (int i = 0; i < 200; ++i) table.add(name(i), i % 2 ? num(i + 0.5) : obj(&destroyed));
    }
    ();
    collect();
    collect();
    EXPECT_EQ(destroyed, 0);
    EXPECT_GE(table.capacity(), 512u);
    for (int i = 0; i < 200; ++i) {
        const Atom value = table.get(name(i));
        if (i % 2) {
            ASSERT_EQ(atomDouble(value), i + 0.5) << i;
        } else {
            ASSERT_TRUE(isObjectAtom(value)) << i;
        }
    }
}

// Whether the holder dies unreachable or its owner deletes it, the table goes with it
// and every stored atom loses the reference the table held.
TEST_F(AtomTableHolderTest, TheHolderReleasesItsEntriesWhenItGoes) {
    const struct {
        const char* name;
        bool deletedByOwner;
    } cases[] = {{"collected", false}, {"deleted by its owner", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        destroyed = 0;
        [&]() __attribute__((noinline)) {
            AtomTableHolder* holder = holderOfCountedEntries();
            EXPECT_EQ(kept->refCount(), 2u);
            if (c.deletedByOwner) delete holder;
        }
        ();
        if (c.deletedByOwner) {
            EXPECT_EQ(kept->refCount(), 1u);
        }
        collect();
        collect();
        EXPECT_EQ(kept->refCount(), 1u);
        EXPECT_EQ(destroyed, 40);
        EXPECT_EQ(textOf(kept), u"kept by the test");
    }
}

// The array a rebuild installs is reachable only through the holder. When marking has
// already traced the holder, storing the new array must queue the holder again, or the
// sweep frees the array under the table.
TEST_F(AtomTableHolderTest, ARebuildDuringMarkingKeepsTheNewArray) {
    workOnlyWhenAsked();
    AtomTableHolder* holder = newTable<AtomTableHolder>(64);
    AtomHashtable& table = holder->table();
    for (int i = 0; i < 4; ++i) table.add(integer(i), integer(0));
    gc->collectionWork();
    for (int slice = 0; slice < 1000 && gc->isMarking(); ++slice) {
        if ((Zunder::GC::stateOf(holder) & Zunder::kGCFreeItem) == Zunder::kGCMark) break;
        gc->collectionWork();
    }
    ASSERT_TRUE(gc->isMarking());
    ASSERT_EQ(Zunder::GC::stateOf(holder) & Zunder::kGCFreeItem, Zunder::kGCMark);
    // Doubles are leaves that only tracing keeps.
    [&]() __attribute__((noinline)) {
        for (int i = 4; i < 60; ++i) table.add(integer(i), num(i + 0.5));
    }
    ();
    EXPECT_GT(table.capacity(), 64u);
    gc->collect(false, true);
    collect();
    for (int i = 4; i < 60; ++i) ASSERT_EQ(atomDouble(table.get(integer(i))), i + 0.5) << i;
}

}  // namespace
}  // namespace Quenvar
