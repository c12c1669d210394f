#include "vm/core/AtomHashtable.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "base/memory/GCRoot.h"
#include "tests/vm/AtomTableTestSupport.h"
#include "vm/core/HeapAtomHashtable.h"

namespace Quenvar {
namespace {

class AtomHashtableTest : public AtomTableTest {
protected:
    // The keys of a for-in walk, in the order handed out.
    static std::vector<Atom> walkKeys(AtomHashtable& table) {
        std::vector<Atom> keys;
        for (uint32_t index = table.nextIndex(0); index; index = table.nextIndex(index))
            keys.push_back(table.keyAt(index));
        return keys;
    }
    // Integer keys whose probes start at the same position of a 64-atom table.
    static Atom collidingInteger(int n) { return integer(n * 32); }

    class HeldStrings;
    // `count` strings whose first group is the same in every table of up to 1024 atoms (a
    // group's number in a smaller table is the low bits of its number in a larger one),
    // held in `strings` from `at` on; answers their atoms.
    std::vector<Atom> sharingAFirstGroup(HeldStrings& strings, size_t at, size_t count,
                                         std::string_view prefix);

    // Strings that stay alive for the test while no table holds them: in a counting root,
    // which reaps leave, under a plain one, which marking reads.
    class HeldStrings {
    public:
        HeldStrings(Zunder::GC* gc, size_t count)
            : m_gc(gc),
              m_strings(static_cast<String**>(gc->allocRCRoot(count * sizeof(String*)))),
              m_root(std::make_unique<Zunder::GCRoot>(gc, m_strings, count * sizeof(String*))) {}
        ~HeldStrings() {
            m_root.reset();
            m_gc->freeRCRoot(m_strings);
        }
        String*& operator[](size_t i) { return m_strings[i]; }

    private:
        Zunder::GC* m_gc;
        String** m_strings;
        std::unique_ptr<Zunder::GCRoot> m_root;
    };
};

std::vector<Atom> AtomHashtableTest::sharingAFirstGroup(HeldStrings& strings, size_t at, size_t count,
                                                        std::string_view prefix) {
    constexpr uint32_t kLogCapacity = 10;
    constexpr size_t kMostTried = 4000;
    // Tried strings stay alive until one group has enough, so that no address comes twice.
    HeldStrings tried(gc, kMostTried);
    std::map<uint32_t, std::vector<String*>> byGroup;
    for (size_t i = 0; i < kMostTried; ++i) {
        String* string = tried[i] = latin1(std::string(prefix) + "-shared" + std::to_string(i));
        std::vector<String*>& group =
            byGroup[AtomHashtable::homePosition(stringToAtom(string), kLogCapacity)];
        group.push_back(string);
        if (group.size() < count) continue;
        std::vector<Atom> atoms;
        for (size_t k = 0; k < count; ++k) {
            strings[at + k] = group[k];
            atoms.push_back(stringToAtom(group[k]));
        }
        return atoms;
    }
    ADD_FAILURE() << "no first group was shared by " << count << " strings";
    return {};
}

// ----- capacity and growth

TEST_F(AtomHashtableTest, InitializeRoundsTheCapacityUpToAPowerOfTwo) {
    struct Case {
        uint32_t requested, capacity;
    };
    for (auto [requested, capacity] : {Case{0, 2}, {1, 2}, {2, 2}, {3, 4}, {16, 16}, {17, 32}}) {
        HeapAtomHashtable* table = new (gc) HeapAtomHashtable(gc, requested);
        EXPECT_EQ(table->table().capacity(), capacity) << requested;
        EXPECT_EQ(table->table().count(), 0u);
        delete table;
    }
}

TEST_F(AtomHashtableTest, FirstInsertionIntoTheSmallestTableRebuildsIt) {
    AtomHashtable& table = newTable(0)->table();
    EXPECT_TRUE(table.add(integer(1), integer(10)));
    EXPECT_EQ(table.capacity(), 4u);
    EXPECT_EQ(table.get(integer(1)), integer(10));
}

TEST_F(AtomHashtableTest, GrowsRightAfterTheEntryThatPassesFourFifthsOfThePairs) {
    AtomHashtable& table = newTable(16)->table();
    for (int i = 1; i <= 5; ++i) table.add(integer(i), integer(i));
    EXPECT_EQ(table.capacity(), 16u);  // 5 x 6 = 30 < 32
    table.add(integer(6), integer(6));
    EXPECT_EQ(table.capacity(), 32u);  // 5 x 7 = 35 >= 32
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(table.get(integer(i)), integer(i)) << i;
}

TEST_F(AtomHashtableTest, EveryKeySurvivesManyRebuilds) {
    AtomHashtable& table = newTable()->table();
    std::vector<Atom> strings;
    for (int i = 0; i < 600; ++i) {
        strings.push_back(str("key" + std::to_string(i)));
        EXPECT_TRUE(table.add(strings.back(), integer(i)));
        EXPECT_TRUE(table.add(integer(i), strings.back()));
    }
    EXPECT_EQ(table.count(), 1200u);
    EXPECT_EQ(table.capacity(), 4096u);
    for (int i = 0; i < 600; ++i) {
        EXPECT_EQ(table.get(strings[i]), integer(i));
        EXPECT_EQ(table.get(integer(i)), strings[i]);
    }
}

TEST_F(AtomHashtableTest, DeletingAndReinsertingKeepsTheCapacity) {
    AtomHashtable& table = newTable(16)->table();
    table.add(integer(-1), integer(0));
    for (int i = 0; i < 1000; ++i) {
        table.add(integer(7), integer(i));
        EXPECT_EQ(table.remove(integer(7)), integer(i));
    }
    // Used as a queue: new keys in, old keys out.
    for (int i = 0; i < 1000; ++i) {
        table.add(integer(i), integer(i));
        if (i >= 3) table.remove(integer(i - 3));
    }
    EXPECT_EQ(table.capacity(), 16u);
    EXPECT_EQ(table.get(integer(-1)), integer(0));
    EXPECT_EQ(table.get(integer(999)), integer(999));
}

// A new string key takes a deleted slot on its path and the count stays; a new integer
// key takes only empty slots, each counted until the next rebuild, as integer tables
// always have. Once the deleted slots are all taken again, the next rebuild doubles the
// table, as for one that never had any.
TEST_F(AtomHashtableTest, NewStringKeysTakeDeletedSlotsAgainAndIntegerKeysDoNot) {
    AtomHashtable& table = newTable(16)->table();
    const Atom kept = str("kept"), churned = str("churned");
    table.add(kept, integer(1));
    table.add(churned, integer(2));
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(table.remove(churned), integer(2));
        ASSERT_TRUE(table.add(churned, integer(2)));
        ASSERT_EQ(table.count(), 2u) << i;
    }
    EXPECT_EQ(table.get(kept), integer(1));

    table.remove(kept);
    table.add(integer(9), integer(9));
    EXPECT_EQ(table.count(), 3u) << "the integer went to an empty slot; the deleted one stays counted";
    table.add(kept, integer(1));
    EXPECT_EQ(table.count(), 3u) << "the string took the deleted slot back";

    // No deleted slot is left: 5 x (5 + 1) = 30 < 32, then 5 x (6 + 1) = 35 >= 32 doubles.
    const Atom fourth = str("fourth"), fifth = str("fifth"), sixth = str("sixth");
    table.add(fourth, integer(4));
    table.add(fifth, integer(5));
    EXPECT_EQ(table.capacity(), 16u);
    table.add(sixth, integer(6));
    EXPECT_EQ(table.capacity(), 32u);
    EXPECT_EQ(table.count(), 6u);
    for (Atom key : {kept, churned, fourth, fifth, sixth, integer(9)})
        EXPECT_TRUE(table.contains(key)) << key;
}

// A table of integers alone keeps no tags; its first string key tags every slot, and
// from then on string keys find their way around the integers and their deleted slots,
// which keep their places and their order.
TEST_F(AtomHashtableTest, AnIntegerTableTakesItsFirstStringKeyWithEveryEntryInPlace) {
    AtomHashtable& table = newTable(128)->table();
    for (int n = 0; n < 40; ++n) table.add(n < 20 ? collidingInteger(n + 1) : integer(1000 + n), integer(n));
    for (int n = 0; n < 40; n += 3) table.remove(n < 20 ? collidingInteger(n + 1) : integer(1000 + n));
    const std::vector<Atom> integersBefore = walkKeys(table);
    ASSERT_EQ(table.capacity(), 128u);
    EXPECT_EQ(table.get(str("absent")), kUndefinedAtom);

    std::vector<Atom> strings;
    for (int i = 0; i < 12; ++i) {
        strings.push_back(str("after" + std::to_string(i)));
        ASSERT_TRUE(table.add(strings.back(), integer(100 + i)));
    }
    ASSERT_EQ(table.capacity(), 128u);
    std::vector<Atom> walked = walkKeys(table);
    walked.resize(integersBefore.size());
    EXPECT_EQ(walked, integersBefore);
    for (int n = 0; n < 40; ++n)
        EXPECT_EQ(table.get(n < 20 ? collidingInteger(n + 1) : integer(1000 + n)),
                  n % 3 ? integer(n) : kUndefinedAtom)
            << n;
    for (int i = 0; i < 12; ++i) EXPECT_EQ(table.get(strings[i]), integer(100 + i)) << i;
    // Deleted integer slots are deleted for string keys too: one comes and goes in place.
    const uint32_t count = table.count();
    table.remove(strings[0]);
    table.add(strings[0], integer(7));
    EXPECT_EQ(table.count(), count);
    EXPECT_EQ(table.get(strings[0]), integer(7));
}

// String keys that come and go at a steady size fill deleted slots again rather than
// rebuilding the table over and over, and every key stays where a lookup finds it.
TEST_F(AtomHashtableTest, StringKeysComingAndGoingFillDeletedSlotsRatherThanRebuilding) {
    AtomHashtable& table = newTable()->table();
    constexpr int kLive = 110, kKeys = 2 * kLive, kSteps = 1000;
    HeldStrings strings(gc, kKeys);
    for (int i = 0; i < kKeys; ++i) strings[i] = latin1("churn" + std::to_string(i));
    for (int i = 0; i < kLive; ++i) table.add(stringToAtom(strings[i]), integer(i));
    const uint32_t capacity = table.capacity();
    ASSERT_EQ(capacity, 512u);
    // Taking empty slots only, the count would reach 204 (5 x 205 >= 1024) and the table
    // rebuild after 95 steps, and then again every 95.
    uint32_t count = table.count();
    for (int step = 0; step < kSteps; ++step) {
        ASSERT_EQ(table.remove(stringToAtom(strings[step % kKeys])), integer(step % kKeys)) << step;
        const int added = (step + kLive) % kKeys;
        ASSERT_TRUE(table.add(stringToAtom(strings[added]), integer(added))) << step;
        ASSERT_GE(table.count(), count) << "rebuilt at step " << step;
        count = table.count();
    }
    EXPECT_EQ(table.capacity(), capacity);
    for (int i = 0; i < kKeys; ++i) {
        const bool live = (i - kSteps % kKeys + kKeys) % kKeys < kLive;
        EXPECT_EQ(table.get(stringToAtom(strings[i])), live ? integer(i) : kUndefinedAtom) << i;
    }
    table.destroy();
}

// A rebuild that only drops deleted entries places the survivors as insertions in their
// old position order would place them in an empty array, whether or not a mark is under
// way (then leaves held only by the table stay alive through it).
TEST_F(AtomHashtableTest, ARebuildAtTheSameCapacityPlacesEntriesAsAFreshArrayWould) {
    for (const bool marking : {false, true}) {
        SCOPED_TRACE(marking ? "while marking" : "idle");
        AtomHashtable& table = newTable(64)->table();
        if (marking) {
            workOnlyWhenAsked();
            gc->collectionWork();
            ASSERT_TRUE(gc->isMarking());
        }
        // All keys start at position 0, so where each lands depends on the order.
        [&]() __attribute__((noinline)) {
            for (int n = 1; n <= 20; ++n) table.add(collidingInteger(n), num(n + 0.5));
            for (int n = 2; n <= 16; n += 2) table.remove(collidingInteger(n));
            for (int n = 21; n <= 24; ++n) table.add(collidingInteger(n), num(n + 0.5));
        }
        ();
        ASSERT_EQ(table.count(), 24u);
        const std::vector<Atom> before = walkKeys(table);  // integer keys: position order
        // The 25th entry starts where no other key's path goes, and rebuilds the table.
        const Atom last = integer(5);
        table.add(last, num(5.5));
        EXPECT_EQ(table.capacity(), 64u);
        EXPECT_EQ(table.count(), 17u);

        AtomHashtable& fresh = newTable(64)->table();
        for (Atom key : before) fresh.add(key, kNullObjectAtom);
        fresh.add(last, kNullObjectAtom);
        EXPECT_EQ(walkKeys(table), walkKeys(fresh));

        collect();
        collect();
        for (Atom key : before) {
            const double n = double(atomInteger(key) / 32);
            EXPECT_EQ(atomDouble(table.get(key)), n + 0.5) << n;
        }
        EXPECT_EQ(atomDouble(table.get(last)), 5.5);
    }
}

// Growth into the room of the array places every entry where growth into fresh arrays
// does, while idle and while marking, and the array is kept until the room runs out.
TEST_F(AtomHashtableTest, GrowthIntoRoomPlacesEntriesAsGrowthIntoFreshArrays) {
    // The keys by index, read without making the enumeration cache (which takes a new array).
    const auto keysByIndex = [](const AtomHashtable& table, uint32_t live) {
        std::vector<Atom> keys;
        for (uint32_t index = 1; index <= live; ++index) keys.push_back(table.keyAt(index));
        return keys;
    };
    for (const bool marking : {false, true}) {
        SCOPED_TRACE(marking ? "while marking" : "idle");
        AtomHashtable& roomy = newTable()->table();
        roomy.setMarksInUse(true);
        roomy.initialize(gc, 2, 40);
        EXPECT_EQ(roomy.capacity(), 2u);
        EXPECT_EQ(roomy.arrayAtoms(), 64u);
        AtomHashtable& plain = newTable()->table();
        plain.setMarksInUse(true);
        plain.initialize(gc, 2);
        if (marking) {
            workOnlyWhenAsked();
            gc->collectionWork();
            ASSERT_TRUE(gc->isMarking());
        }
        std::vector<Atom> keys;
        HeldStrings strings(gc, 41);
        [&]() __attribute__((noinline)) {
            uint32_t live = 0;
            for (int n = 1; n <= 40; ++n) {
                // Colliding keys, so the order of placement decides where each lands, and
                // strings, whose groups are found anew at each capacity.
                if (n % 4 == 0) strings[n] = core->internStringLatin1(("room" + std::to_string(n)).c_str());
                const Atom key = n % 4 == 0 ? stringToAtom(strings[n])
                                 : n % 3    ? collidingInteger(n)
                                            : integer(n);
                keys.push_back(key);
                roomy.add(key, num(n + 0.5));
                plain.add(key, num(n + 0.5));
                ++live;
                if (n == 17) {
                    roomy.remove(keys[4]);
                    plain.remove(keys[4]);
                    --live;
                }
                ASSERT_EQ(roomy.capacity(), plain.capacity()) << n;
                ASSERT_EQ(keysByIndex(roomy, live), keysByIndex(plain, live)) << n;
                for (const Atom stored : keys) {
                    ASSERT_EQ(roomy.contains(stored), plain.contains(stored)) << n;
                    ASSERT_EQ(roomy.get(stored) != kUndefinedAtom, plain.contains(stored)) << n;
                }
                if (roomy.capacity() <= 64) {
                    EXPECT_EQ(roomy.arrayAtoms(), 64u) << n;
                }
            }
        }
        ();
        EXPECT_GT(roomy.capacity(), 64u);  // grown past the room into a fresh array
        EXPECT_EQ(walkKeys(roomy), walkKeys(plain));
        collect();
        collect();
        for (size_t i = 0; i < keys.size(); ++i) {
            if (i != 4) {
                EXPECT_EQ(atomDouble(roomy.get(keys[i])), double(i + 1) + 0.5) << i;
            }
        }
        EXPECT_EQ(roomy.get(keys[4]), kUndefinedAtom);
    }
}

TEST_F(AtomHashtableTest, CapacitiesPastTwoToThe27AreTheTooLargeStop) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            AtomHashtable table;
            try {
                table.initialize(gc, AtomHashtable::kMaxCapacity + 1);
            } catch (const Zunder::OutOfMemoryAbort&) {
                _exit(0);
            }
            _exit(1);
        },
        testing::ExitedWithCode(0), "");
}

// ----- keys of every kind

TEST_F(AtomHashtableTest, StoresFindsAndRemovesKeysOfEveryKind) {
    AtomHashtable& table = newTable()->table();
    const Atom keys[] = {str("name"), integer(42), integer(-7), num(2.5),
                         obj(),       kTrueAtom,   kFalseAtom,  kNullObjectAtom};
    Atom values[std::size(keys)];
    for (size_t i = 0; i < std::size(keys); ++i) {
        values[i] = i % 2 ? str("value" + std::to_string(i)) : integer(int32_t(i) * 100);
        EXPECT_TRUE(table.add(keys[i], values[i])) << i;
    }
    for (size_t i = 0; i < std::size(keys); ++i) {
        EXPECT_TRUE(table.contains(keys[i])) << i;
        EXPECT_EQ(table.get(keys[i]), values[i]) << i;
    }
    // A second add of a key replaces its value only.
    EXPECT_FALSE(table.add(keys[0], integer(1)));
    EXPECT_EQ(table.get(keys[0]), integer(1));
    EXPECT_EQ(table.count(), std::size(keys));

    EXPECT_EQ(table.remove(keys[3]), values[3]);
    EXPECT_FALSE(table.contains(keys[3]));
    EXPECT_EQ(table.get(keys[3]), kUndefinedAtom);
    EXPECT_EQ(table.remove(keys[3]), kUndefinedAtom);
    EXPECT_TRUE(table.hasDeletedItems());
    EXPECT_EQ(table.get(str("absent")), kUndefinedAtom);
    EXPECT_FALSE(table.contains(integer(43)));
}

TEST_F(AtomHashtableTest, KeysThatWouldReadAsEmptyOrDeletedAreRefused) {
    AtomHashtable& table = newTable(16)->table();
    table.add(integer(1), integer(1));
    table.remove(integer(1));  // leaves an undefined key behind
    for (Atom key : {Atom(0), kUndefinedAtom}) {
        EXPECT_FALSE(table.add(key, integer(5)));
        EXPECT_FALSE(table.contains(key));
        EXPECT_EQ(table.get(key), kUndefinedAtom);
        EXPECT_EQ(table.remove(key), kUndefinedAtom);
    }
    EXPECT_EQ(table.count(), 1u);
}

TEST_F(AtomHashtableTest, AProbePathRunsOnPastDeletedSlots) {
    AtomHashtable& table = newTable(64)->table();
    const Atom first = collidingInteger(1), second = collidingInteger(3), third = collidingInteger(5);
    table.add(first, integer(1));
    table.add(second, integer(2));
    table.add(third, integer(3));
    table.remove(first);
    table.remove(second);
    EXPECT_EQ(table.get(third), integer(3));
    EXPECT_FALSE(table.contains(second));
    // The deleted slots are not reused before a rebuild: a re-added key takes an empty one.
    EXPECT_TRUE(table.add(first, integer(4)));
    EXPECT_EQ(table.count(), 4u);
    EXPECT_EQ(table.get(first), integer(4));
}

// Groups a lookup looks at for an address key stored at `position`: its first group, and
// one per step of its path after it (steps of 1, 2, 3, ... groups).
uint32_t groupsToReach(Atom key, uint32_t position, uint32_t logCapacity) {
    const uint32_t groups =
        std::max(uint32_t(1), (uint32_t(1) << (logCapacity - 1)) / AtomHashtable::kGroupPairs);
    uint32_t group = AtomHashtable::homePosition(key, logCapacity) / (2 * AtomHashtable::kGroupPairs);
    uint32_t looked = 1;
    for (uint32_t step = 1; group != position / (2 * AtomHashtable::kGroupPairs) && looked <= groups;
         ++step) {
        group = (group + step) & (groups - 1);
        ++looked;
    }
    return looked;
}

// A string key's tag in its group, as the table keeps it: 0x80 and seven bits of the
// key times the golden-ratio word.
uint8_t tagOfKey(Atom key) {
    return uint8_t(0x80 | ((uint64_t(key) * kGoldenRatioWord) >> 31));
}

// A lookup that meets one other key of its tag in its first group answers a miss at once
// only when that group has an empty slot; a full group sends it on along its path.
TEST_F(AtomHashtableTest, AKeyOfTheSameTagInTheFirstGroupEndsALookupOnlyBeforeAnEmptySlot) {
    constexpr uint32_t kAtoms = 1024;
    constexpr uint32_t kLogCapacity = 10;
    constexpr size_t kMostTried = 4000;
    HeldStrings tried(gc, kMostTried);
    // Strings by first group; stop at a group with two strings of one tag and 15 others.
    std::map<uint32_t, std::vector<Atom>> byGroup;
    Atom sameTag[2] = {0, 0};
    std::vector<Atom> others;
    for (size_t i = 0; i < kMostTried && others.empty(); ++i) {
        tried[i] = latin1("tagged" + std::to_string(i));
        const Atom key = stringToAtom(tried[i]);
        std::vector<Atom>& group = byGroup[AtomHashtable::homePosition(key, kLogCapacity)];
        group.push_back(key);
        for (size_t a = 0; a < group.size() && others.empty(); ++a) {
            for (size_t b = a + 1; b < group.size() && others.empty(); ++b) {
                if (tagOfKey(group[a]) != tagOfKey(group[b])) continue;
                std::vector<Atom> rest;
                for (Atom other : group)
                    if (tagOfKey(other) != tagOfKey(group[a])) rest.push_back(other);
                if (rest.size() < AtomHashtable::kGroupPairs - 1) continue;
                sameTag[0] = group[a];
                sameTag[1] = group[b];
                others.assign(rest.begin(), rest.begin() + AtomHashtable::kGroupPairs - 1);
            }
        }
    }
    ASSERT_FALSE(others.empty()) << "no first group held two strings of one tag";
    const Atom stored = sameTag[0], wanted = sameTag[1];
    AtomHashtable& table = newTable(kAtoms)->table();
    ASSERT_EQ(table.capacity(), kAtoms);
    table.add(stored, integer(1));
    for (size_t i = 0; i < 4; ++i) table.add(others[i], integer(int32_t(10 + i)));
    EXPECT_EQ(table.get(wanted), kUndefinedAtom);
    EXPECT_FALSE(table.contains(wanted));
    EXPECT_EQ(table.get(stored), integer(1));
    // The first group fills up, so the wanted key goes on to a later one.
    for (size_t i = 4; i < others.size(); ++i) table.add(others[i], integer(int32_t(10 + i)));
    table.add(wanted, integer(2));
    uint32_t position = 0;
    Atom value = 0;
    ASSERT_TRUE(table.findValueFrom(wanted, position, value));
    EXPECT_GT(groupsToReach(wanted, position, kLogCapacity), 1u);
    EXPECT_EQ(table.get(wanted), integer(2));
    EXPECT_EQ(table.get(stored), integer(1));
    // A deleted slot is no empty one: the path still goes on.
    table.remove(stored);
    EXPECT_EQ(table.get(wanted), integer(2));
    EXPECT_EQ(table.get(stored), kUndefinedAtom);
    for (size_t i = 0; i < others.size(); ++i) EXPECT_EQ(table.get(others[i]), integer(int32_t(10 + i)));
}

// String keys are addresses: strings of one size class sit at a fixed stride
// in blocks that start on page boundaries, so their low bits repeat from block to block.
// Their groups still spread over the table: at two fifths of the pairs nearly every key
// lies in its first group, as keys spread at random do.
// Integer keys start where (key >> 2) says, so a table of integers has one order.
TEST_F(AtomHashtableTest, AddressKeysSpreadOverTheTableAndIntegerKeysStartAtTheirValue) {
    constexpr uint32_t kLogCapacity = 12;
    AtomHashtable& table = newTable(uint32_t(1) << kLogCapacity)->table();
    // The table's counts keep the strings alive; the vector is not scanned.
    std::vector<Atom> keys;
    for (int i = 0; i < 800; ++i) {
        keys.push_back(str("key" + std::to_string(i)));
        table.add(keys.back(), kTrueAtom);
    }
    ASSERT_EQ(table.capacity(), uint32_t(1) << kLogCapacity);
    uint32_t pastTheFirst = 0, longest = 0;
    for (Atom key : keys) {
        uint32_t position = 0;
        Atom value = kUndefinedAtom;
        ASSERT_TRUE(table.findValueFrom(key, position, value));
        const uint32_t reach = groupsToReach(key, position, kLogCapacity);
        pastTheFirst += reach > 1;
        longest = std::max(longest, reach);
    }
    // Addresses differ from run to run: the bounds leave room for an unlucky spread and
    // still fail groups named by low bits of the product, which aligned addresses share
    // (most keys past their first group).
    EXPECT_LE(pastTheFirst, 8u);
    EXPECT_LE(longest, 3u);

    for (int32_t value : {0, 1, 5, 1000, -3})
        EXPECT_EQ(AtomHashtable::homePosition(integer(value), kLogCapacity),
                  uint32_t(integer(value) >> 2) & ((uint32_t(1) << kLogCapacity) - 2))
            << value;
    // The strings go before the collector does, so none is released after it freed it.
    table.destroy();
}

// Random adds, removes, mark changes and walks, checked against a map of what the table
// should hold, with marks in use or not and with room in the array or not: from one pair
// up through growth, rebuilds at the same size, the enumeration cache's new array and
// groups filled with live and deleted entries, every key is found where it was stored and
// no missing key is found, by a lookup from a remembered position and by get (whose first
// look at an integer's first slot or an address key's first group is its own).
TEST_F(AtomHashtableTest, RandomOperationsAgreeWithAMapOfTheEntries) {
    struct Case {
        const char* name;
        bool marks;
        uint32_t room;
    };
    // 24 of the strings share their first group in every table up to 1024 atoms, so that
    // groups overflow.
    HeldStrings strings(gc, 64);
    std::vector<Atom> pool = sharingAFirstGroup(strings, 0, 24, "random");
    for (int i = 24; i < 64; ++i) {
        strings[i] = latin1("random" + std::to_string(i));
        pool.push_back(stringToAtom(strings[i]));
    }
    for (int n = 0; n < 16; ++n) pool.push_back(collidingInteger(n + 1));
    for (int n = 0; n < 16; ++n) pool.push_back(integer(n * 7 - 20));
    uint32_t awayFromTheirGroup = 0;
    for (const Case& c : {Case{"plain", false, 0}, Case{"marks in use", true, 0}, Case{"room", false, 200}}) {
        SCOPED_TRACE(c.name);
        AtomHashtable& table = newTable()->table();
        table.destroy();
        table.setMarksInUse(c.marks);
        table.initialize(gc, 2, c.room);
        std::map<Atom, Atom> model;
        std::set<Atom> hidden;
        uint64_t state = 0x2545F4914F6CDD1D;
        const auto next = [&state]() {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            return state;
        };
        for (int step = 0; step < 6000; ++step) {
            const Atom key = pool[next() % pool.size()];
            const uint64_t choice = next() % 100;
            if (choice < 55) {
                ASSERT_EQ(table.add(key, integer(step)), !model.count(key)) << step;
                model[key] = integer(step);
            } else if (choice < 90) {
                const auto found = model.find(key);
                ASSERT_EQ(table.remove(key), found == model.end() ? kUndefinedAtom : found->second) << step;
                if (found != model.end()) model.erase(found);
                hidden.erase(key);
            } else if (choice < 95) {
                if (c.marks && model.count(key)) {
                    const bool enumerable = next() & 1;
                    table.setEnumerable(key, enumerable);
                    if (enumerable) {
                        hidden.erase(key);
                    } else {
                        hidden.insert(key);
                    }
                }
            } else if (choice < 97) {
                std::set<Atom> shown;
                for (const auto& [stored, value] : model)
                    if (!hidden.count(stored)) shown.insert(stored);
                const std::vector<Atom> walked = walkKeys(table);
                ASSERT_EQ(std::set<Atom>(walked.begin(), walked.end()), shown) << step;
                ASSERT_EQ(walked.size(), shown.size()) << step;
            }
            if (step % 25) continue;
            const uint32_t logCapacity = uint32_t(__builtin_ctz(table.capacity()));
            for (Atom probe : pool) {
                uint32_t position = 0;
                Atom value = 0;
                const auto found = model.find(probe);
                ASSERT_EQ(table.findValueFrom(probe, position, value), found != model.end()) << step;
                ASSERT_EQ(table.get(probe), found == model.end() ? kUndefinedAtom : found->second) << step;
                if (found == model.end()) continue;
                ASSERT_EQ(value, found->second) << step;
                ASSERT_LT(position, table.capacity()) << step;
                ASSERT_EQ(position % 2, 0u) << step;
                if (!isIntegerAtom(probe) && groupsToReach(probe, position, logCapacity) > 1)
                    ++awayFromTheirGroup;
            }
        }
        table.destroy();
    }
    // Groups did fill up, so lookups went on past them.
    EXPECT_GT(awayFromTheirGroup, 0u);
}

// A remembered position is only a first look: a slot holding another key, an odd or a
// past-the-end position falls back to the probe, which moves the position to the key.
TEST_F(AtomHashtableTest, LookupsFromARememberedPositionCheckThatItHoldsTheKey) {
    AtomHashtable& table = newTable(64)->table();
    table.setMarksInUse(true);
    const Atom first = collidingInteger(1), second = collidingInteger(3), hidden = collidingInteger(5);
    table.add(first, integer(1));
    table.add(second, kUndefinedAtom);
    table.add(hidden, integer(3));
    table.setEnumerable(hidden, false);

    auto positionOf = [&](Atom key) {
        uint32_t position = AtomHashtable::kMaxCapacity;
        Atom value = 0;
        EXPECT_TRUE(table.findValueFrom(key, position, value));
        return position;
    };
    const uint32_t atFirst = positionOf(first), atSecond = positionOf(second), atHidden = positionOf(hidden);
    struct Case {
        Atom key;
        uint32_t from;
        bool found;
        Atom value;
        uint32_t after;
    };
    const Case cases[] = {
        {first, atFirst, true, integer(1), atFirst},
        {first, atSecond, true, integer(1), atFirst},
        {first, atFirst + 1, true, integer(1), atFirst},
        {first, table.capacity(), true, integer(1), atFirst},
        {second, atFirst, true, kUndefinedAtom, atSecond},
        {hidden, atHidden, true, integer(3), atHidden},
        {collidingInteger(7), atFirst, false, 0, atFirst},
    };
    for (const Case& c : cases) {
        uint32_t position = c.from;
        Atom value = 0;
        EXPECT_EQ(table.findValueFrom(c.key, position, value), c.found) << c.key << " from " << c.from;
        EXPECT_EQ(value, c.value) << c.key << " from " << c.from;
        EXPECT_EQ(position, c.after) << c.key << " from " << c.from;
        Atom plain = 0;
        EXPECT_EQ(table.findValue(c.key, plain), c.found) << c.key;
        EXPECT_EQ(plain, c.value) << c.key;
    }

    EXPECT_FALSE(table.replaceValueAt(atSecond, first, integer(9)));
    EXPECT_FALSE(table.replaceValueAt(atFirst + 1, first, integer(9)));
    EXPECT_EQ(table.get(first), integer(1)) << "nothing stored where the key is not";
    EXPECT_TRUE(table.replaceValueAt(atHidden, hidden, integer(4)));
    EXPECT_EQ(table.get(hidden), integer(4));
    EXPECT_FALSE(table.isEnumerable(hidden)) << "the key keeps its mark";

    // Values replaced in place keep their counts as an add keeps them.
    String* counted = latin1("counted value");
    EXPECT_TRUE(table.replaceValueAt(atFirst, first, stringToAtom(counted)));
    EXPECT_EQ(counted->refCount(), 1u);
    EXPECT_TRUE(table.replaceValueAt(atFirst, first, integer(2)));
    EXPECT_EQ(counted->refCount(), 0u);
    EXPECT_EQ(table.get(first), integer(2));
}

// Keys that read as empty or deleted never match the slot a remembered position names,
// whatever that slot holds, with marks in use (where bit 0 is ignored) or not; and a
// record without an array, even one whose marks were switched on first, has no slot to
// look at.
TEST_F(AtomHashtableTest, ARememberedPositionNeverAnswersForKeysThatReadAsEmptyOrDeleted) {
    String* counted = latin1("never stored");
    for (const bool marks : {false, true}) {
        SCOPED_TRACE(marks ? "marks in use" : "no marks");
        AtomHashtable& table = newTable(16)->table();
        table.setMarksInUse(marks);
        table.add(integer(1), integer(1));
        table.add(integer(2), integer(2));
        table.remove(integer(1));  // an undefined key and value left behind
        std::vector<Atom> refused = {0, kUndefinedAtom};
        if (marks) refused.insert(refused.end(), {Atom(1), kUndefinedAtom | 1});
        for (Atom key : refused) {
            for (uint32_t position = 0; position < table.capacity(); position += 2) {
                uint32_t from = position;
                Atom value = integer(99);
                EXPECT_FALSE(table.findValueFrom(key, from, value)) << key << " at " << position;
                EXPECT_EQ(from, position) << key;
                EXPECT_EQ(value, integer(99)) << key;
                EXPECT_FALSE(table.replaceValueAt(position, key, stringToAtom(counted)))
                    << key << " at " << position;
            }
        }
        EXPECT_EQ(counted->refCount(), 0u) << "nothing stored into an empty or deleted slot";
        EXPECT_EQ(table.count(), 2u);
        EXPECT_EQ(table.get(integer(2)), integer(2));
    }

    AtomHashtable bare;
    AtomHashtable marked;
    marked.setMarksInUse(true);
    for (AtomHashtable* table : {&bare, &marked}) {
        uint32_t position = 0;
        Atom value = integer(99);
        EXPECT_FALSE(table->findValueFrom(integer(1), position, value));
        EXPECT_EQ(value, integer(99));
        EXPECT_FALSE(table->replaceValueAt(0, integer(1), integer(5)));
    }
}

TEST_F(AtomHashtableTest, StoredAtomsAreCountedAndReleased) {
    HeapAtomHashtable* heap = newTable();
    AtomHashtable& table = heap->table();
    String* key = latin1("counted key");
    String* value = latin1("counted value");
    String* replacement = latin1("replacement");
    table.add(stringToAtom(key), stringToAtom(value));
    EXPECT_EQ(key->refCount(), 1u);
    EXPECT_EQ(value->refCount(), 1u);
    table.add(stringToAtom(key), stringToAtom(replacement));
    EXPECT_EQ(value->refCount(), 0u);
    EXPECT_EQ(replacement->refCount(), 1u);
    for (int i = 0; i < 20; ++i) table.add(integer(i), integer(i));  // rebuilds move the counts
    EXPECT_EQ(key->refCount(), 1u);
    table.remove(stringToAtom(key));
    EXPECT_EQ(key->refCount(), 0u);
    EXPECT_EQ(replacement->refCount(), 0u);

    table.add(stringToAtom(key), stringToAtom(value));
    table.destroy();
    EXPECT_EQ(key->refCount(), 0u);
    EXPECT_EQ(value->refCount(), 0u);
    EXPECT_FALSE(table.isInitialized());
    EXPECT_EQ(table.get(stringToAtom(key)), kUndefinedAtom);
}

TEST_F(AtomHashtableTest, EntriesHeldOnlyByTheTableSurviveCollections) {
    AtomHashtable& table = newTable()->table();
    int destroyed = 0;
    [&]() __attribute__((noinline)) {
        for (int i = 0; i < 50; ++i)
            table.add(str("k" + std::to_string(i)), i % 2 ? num(i + 0.5) : obj(&destroyed));
    }
    ();
    collect();
    collect();
    EXPECT_EQ(destroyed, 0);
    for (uint32_t index = table.nextIndex(0); index; index = table.nextIndex(index)) {
        const Atom key = table.keyAt(index);
        ASSERT_TRUE(isStringAtom(key));
        const std::u16string text = textOf(atomString(key));
        const int i = std::stoi(std::string(text.begin() + 1, text.end()));
        const Atom value = table.valueAt(index);
        if (i % 2) {
            EXPECT_EQ(atomDouble(value), i + 0.5);
        } else {
            EXPECT_TRUE(isObjectAtom(value));
        }
    }
    table.destroy();
    collect();
    EXPECT_EQ(destroyed, 25);
}

TEST_F(AtomHashtableTest, StoresBetweenMarkSlicesKeepTheirAtomsAlive) {
    workOnlyWhenAsked();
    AtomHashtable& table = newTable(64)->table();
    for (int i = 0; i < 4; ++i) table.add(integer(i), integer(0));
    gc->collectionWork();
    ASSERT_TRUE(gc->isMarking());
    // Doubles are leaves that only tracing keeps: one value replaced in the traced
    // array, then enough new keys for the table to move to a new array.
    [&]() __attribute__((noinline)) {
        table.add(integer(0), num(0.5));
        for (int i = 4; i < 60; ++i) table.add(integer(i), num(i + 0.5));
    }
    ();
    gc->collect(false, true);
    collect();
    EXPECT_GT(table.capacity(), 64u);
    EXPECT_EQ(atomDouble(table.get(integer(0))), 0.5);
    for (int i = 4; i < 60; ++i) EXPECT_EQ(atomDouble(table.get(integer(i))), i + 0.5) << i;
}

// Greedy marking with a large table stored into at every allocation: the table is
// traced again only where it was stored into, not whole after every store, so the
// marking work follows the stores and cycles end once their marking is done; and what
// the stores put in stays alive, with marks in use or not.
TEST_F(AtomHashtableTest, ALargeTableStoredIntoWhileGreedyMarkingIsTracedAgainOnlyWhereStoredInto) {
    for (const bool marks : {false, true}) {
        SCOPED_TRACE(marks ? "marks in use" : "no marks");
        workOnlyWhenAsked();
        AtomHashtable& table = newTable(1 << 15)->table();
        table.setMarksInUse(marks);
        auto key = [&](int i) {
            return stringToAtom(core->internStringLatin1(("k" + std::to_string(i)).c_str()));
        };
        constexpr int kFilled = 6000;
        constexpr int kStored = 3000;
        [&]() __attribute__((noinline)) {
            for (int i = 0; i < kFilled; ++i) table.add(key(i), num(i + 0.5));
        }
        ();
        gc->setGreedy(true);
        const uint32_t sweeps = gc->sweepCount();
        const uint64_t workBefore = gc->pointersVisited();
        [&]() __attribute__((noinline)) {
            for (int i = 0; i < kStored; ++i) table.add(key(i * 2), num(-i - 0.5));
        }
        ();
        const uint32_t cycles = gc->sweepCount() - sweeps;
        const uint64_t work = gc->pointersVisited() - workBefore;
        gc->setGreedy(false);
        collect();
        collect();
        EXPECT_GE(cycles, 10u);
        EXPECT_LE(work, kStored * uint64_t(1000)) << "marking work per store, not per table";
        for (int i = 0; i < kFilled; ++i) {
            const double expected = i % 2 == 0 && i / 2 < kStored ? -(i / 2) - 0.5 : i + 0.5;
            const Atom value = table.get(key(i));
            ASSERT_TRUE(isDoubleAtom(value)) << i;
            ASSERT_EQ(atomDouble(value), expected) << i;
        }
    }
}

// ----- not-enumerable marks

TEST_F(AtomHashtableTest, MarkedKeysAreFoundUnmarkedAndSkippedByEnumeration) {
    AtomHashtable& table = newTable()->table();
    table.setMarksInUse(true);
    const Atom hidden = str("hidden"), shown = str("shown");
    table.add(hidden, integer(1));
    table.add(shown, integer(2));
    table.add(integer(5), integer(3));
    table.add(integer(6), integer(4));
    table.setEnumerable(hidden, false);
    table.setEnumerable(integer(6), false);
    EXPECT_FALSE(table.isEnumerable(hidden));
    EXPECT_FALSE(table.isEnumerable(integer(6)));
    EXPECT_TRUE(table.isEnumerable(shown));
    EXPECT_FALSE(table.isEnumerable(str("absent")));
    EXPECT_EQ(table.get(hidden), integer(1));
    EXPECT_EQ(table.get(integer(6)), integer(4));
    EXPECT_TRUE(table.contains(hidden));
    EXPECT_EQ(walkKeys(table), (std::vector<Atom>{integer(5), shown}));

    // Marked keys still keep their strings alive and rebuild like any other.
    collect();
    for (int i = 0; i < 20; ++i) table.add(integer(100 + i), integer(i));
    EXPECT_EQ(table.get(hidden), integer(1));
    EXPECT_EQ(textOf(atomString(hidden)), u"hidden");
    table.setEnumerable(hidden, true);
    EXPECT_TRUE(table.isEnumerable(hidden));
    EXPECT_EQ(table.remove(integer(6)), integer(4));
}

// Bit 0 of a looked-up word is ignored only where marks are in use: there a key is found
// by its word with or without the mark, stored marked or not; in any other table the word
// with bit 0 flipped is another key. Many keys, so that some share a first group and tag.
TEST_F(AtomHashtableTest, BitZeroOfALookedUpKeyCountsOnlyWithoutMarksInUse) {
    for (const bool marks : {true, false}) {
        SCOPED_TRACE(marks ? "marks in use" : "no marks");
        AtomHashtable& table = newTable()->table();
        table.setMarksInUse(marks);
        // Each key is stored as it is made, so the table holds it from then on.
        std::vector<Atom> keys;
        for (int i = 0; i < 300; ++i) {
            keys.push_back(str("bit0-" + std::to_string(i)));
            table.add(keys.back(), integer(i));
        }
        const Atom object = obj();  // an odd word, stored as it is
        table.add(object, integer(-1));
        for (size_t i = 0; i < keys.size(); i += 2) table.setEnumerable(keys[i], false);
        for (size_t i = 0; i < keys.size(); ++i) {
            const Atom found = integer(int32_t(i));
            EXPECT_EQ(table.get(keys[i]), found) << i;
            EXPECT_EQ(table.get(keys[i] | 1), marks ? found : kUndefinedAtom) << i;
            EXPECT_EQ(table.contains(keys[i] | 1), marks) << i;
        }
        EXPECT_EQ(table.get(object), integer(-1));
        if (!marks) {
            EXPECT_EQ(table.get(object & ~Atom(1)), kUndefinedAtom);
        }
    }
}

TEST_F(AtomHashtableTest, KeyAtStripsTheMark) {
    AtomHashtable& table = newTable()->table();
    table.destroy();
    table.setMarksInUse(true);  // before the array exists, as a script object does
    table.initialize(gc, 2);
    ASSERT_TRUE(table.marksInUse());
    const Atom key = str("only");
    table.add(key, integer(1));
    ASSERT_EQ(table.nextIndex(0), 1u);
    table.setEnumerable(key, false);
    EXPECT_EQ(table.keyAt(1), key);
}

TEST_F(AtomHashtableTest, MarksAreIgnoredWithoutMarksInUse) {
    AtomHashtable& table = newTable()->table();
    const Atom key = str("plain");
    table.add(key, integer(1));
    table.setEnumerable(key, false);
    EXPECT_TRUE(table.isEnumerable(key));
    EXPECT_EQ(walkKeys(table), std::vector<Atom>{key});
}

// ----- enumeration

TEST_F(AtomHashtableTest, IntegerKeysAreEnumeratedBeforeTheOthers) {
    AtomHashtable& table = newTable()->table();
    const Atom b = str("b"), a = str("a");
    table.add(b, integer(1));
    table.add(integer(1), integer(2));
    table.add(a, integer(3));
    table.add(integer(0), integer(4));
    const std::vector<Atom> keys = walkKeys(table);
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(std::set<Atom>(keys.begin(), keys.begin() + 2), (std::set<Atom>{integer(0), integer(1)}));
    EXPECT_EQ(std::set<Atom>(keys.begin() + 2, keys.end()), (std::set<Atom>{a, b}));
    for (uint32_t index = 1; index <= 4; ++index)
        EXPECT_EQ(table.valueAt(index), table.get(table.keyAt(index)));
}

TEST_F(AtomHashtableTest, IndexesPastTheEndGiveTheNullStringAndUndefined) {
    AtomHashtable& table = newTable()->table();
    EXPECT_EQ(table.nextIndex(0), 0u);
    table.add(str("x"), integer(1));
    EXPECT_EQ(table.nextIndex(0), 1u);
    EXPECT_EQ(table.nextIndex(1), 0u);
    EXPECT_EQ(table.nextIndex(1000), 0u);
    EXPECT_EQ(table.keyAt(2), kNullStringAtom);
    EXPECT_EQ(table.valueAt(2), kUndefinedAtom);
    EXPECT_EQ(table.keyAt(0), kNullStringAtom);
    AtomHashtable empty;
    EXPECT_EQ(empty.nextIndex(0), 0u);
    EXPECT_EQ(empty.keyAt(1), kNullStringAtom);
}

TEST_F(AtomHashtableTest, IndexesWithoutTheCacheAreSearchedFromTheStart) {
    AtomHashtable& table = newTable()->table();
    for (int i = 0; i < 10; ++i) table.add(integer(i), integer(i * 2));
    for (int i = 0; i < 10; ++i) table.add(str("s" + std::to_string(i)), integer(i));
    const std::vector<Atom> keys = walkKeys(table);
    ASSERT_EQ(keys.size(), 20u);
    for (uint32_t index = 20; index >= 1; --index) EXPECT_EQ(table.keyAt(index), keys[index - 1]) << index;
    EXPECT_EQ(table.nextIndex(5), 6u);
    EXPECT_EQ(table.keyAt(6), keys[5]);
}

TEST_F(AtomHashtableTest, RemovingDuringTheWalkVisitsEveryEntryOnce) {
    AtomHashtable& table = newTable()->table();
    std::set<Atom> added;
    for (int i = 0; i < 30; ++i) {
        const Atom key = i % 3 ? str("r" + std::to_string(i)) : integer(i);
        table.add(key, integer(i));
        added.insert(key);
    }
    std::multiset<Atom> visited;
    for (uint32_t index = table.nextIndex(0); index; index = table.nextIndex(index)) {
        visited.insert(table.keyAt(index));
        table.removeAt(index);
    }
    EXPECT_EQ(std::set<Atom>(visited.begin(), visited.end()), added);
    EXPECT_EQ(visited.size(), added.size());
    EXPECT_EQ(table.nextIndex(0), 0u);
    for (Atom key : added) EXPECT_FALSE(table.contains(key));
}

TEST_F(AtomHashtableTest, TheCacheSurvivesARebuild) {
    AtomHashtable& table = newTable()->table();
    table.add(integer(1), integer(1));
    ASSERT_EQ(table.nextIndex(0), 1u);
    EXPECT_TRUE(table.hasEnumerationCache());
    for (int i = 2; i < 40; ++i) table.add(integer(i), integer(i));
    EXPECT_TRUE(table.hasEnumerationCache());
    EXPECT_EQ(walkKeys(table).size(), 39u);
}

// ----- the heap table

TEST_F(AtomHashtableTest, HeapTableForwardsToItsTableAndCountsItsArray) {
    HeapAtomHashtable* heap = newTable();
    EXPECT_FALSE(heap->weakKeys());
    EXPECT_FALSE(heap->weakValues());
    EXPECT_EQ(heap->bytesUsed(), Zunder::GC::sizeOf(heap) + 8 * 2);
    const Atom key = str("k");
    EXPECT_TRUE(heap->add(key, integer(1)));
    EXPECT_TRUE(heap->contains(key));
    EXPECT_EQ(heap->bytesUsed(), Zunder::GC::sizeOf(heap) + 8 * 4);
    ASSERT_EQ(heap->next(0), 1u);
    EXPECT_EQ(heap->bytesUsed(), Zunder::GC::sizeOf(heap) + 8 * 6);
    EXPECT_EQ(heap->next(1), 0u);
    EXPECT_EQ(heap->table().keyAt(1), key);
    EXPECT_EQ(heap->get(key), integer(1));
    EXPECT_EQ(heap->remove(key), integer(1));
    EXPECT_FALSE(heap->contains(key));
}

}  // namespace
}  // namespace Quenvar
