// Name-binding tables: capacity and growth, matching by namespace object and by the
// public-kind version rule, set lookups with the ambiguity rule, lookups by multiname
// and by name only, iteration, and the variant whose values are collected objects.

#include "vm/core/NameBindingTable.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/memory/GCRoot.h"
#include "tests/vm/StringTestSupport.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/NamespaceSet.h"

namespace Quenvar {

// Strings, namespaces, sets and tables made by the helpers pass through keep(), so a test can hold
// them as bare pointers, also across the collections it forces.
class NameBindingTableTest : public KeptObjectsTest {
protected:
    // Interning gives the same String for the same text, so a test can call name("n0") again later
    // and reach the entry it added under the first call.
    String* name(const std::string& text) {
        return keep(core->internStringLatin1(text.data(), int32_t(text.size())));
    }
    // The version goes into create() unchanged and is stored as the rank, so ns("lib", 30) reads
    // back as rank 30. Interning makes a repeated call with the same arguments usable as the same
    // lookup key.
    Namespace* ns(const char* uri, int32_t apiVersion = 0, Namespace::Kind kind = Namespace::kPublic) {
        return keep(core->internNamespace(
            Namespace::create(kUndefinedAtom, core->internStringLatin1(uri), kind, apiVersion)));
    }
    // The set is created at its final size and its slots are then filled in list order, so the
    // index stays below the size given to create().
    NamespaceSet* set(std::initializer_list<Namespace*> members) {
        NamespaceSet* result = keep(NamespaceSet::create(gc, uint32_t(members.size())));
        uint32_t i = 0;
        for (Namespace* member : members) result->setNsAt(i++, member);
        return result;
    }
    // The default of 2 is the smallest capacity a table can have, so a test that names none also
    // runs through growth as it adds entries.
    NameBindingTable* table(uint32_t capacity = 2) { return keep(NameBindingTable::create(gc, capacity)); }
};

TEST_F(NameBindingTableTest, CapacityIsAPowerOfTwoOfAtLeastTwo) {
    struct Case {
        uint32_t requested;
        uint32_t capacity;
    };
    // Requests round up to the next power of two: 3 gives 4 and 5 gives 8, while 64 is one already
    // and stays. 0 and 1 are lifted to the minimum of 2.
    for (auto [requested, capacity] :
         {Case{0, 2}, Case{1, 2}, Case{2, 2}, Case{3, 4}, Case{5, 8}, Case{64, 64}})
        EXPECT_EQ(table(requested)->capacity(), capacity) << requested;
}

TEST_F(NameBindingTableTest, GrowsBeforeAnAddWouldPassFourFifths) {
    NameBindingTable* bindings = table(4);
    Namespace* space = ns("grow");
    // The third add just fits: three entries of four slots is 3 * 5 = 15 against 4 * 4 = 16. A
    // fourth would be 20 against 16, which is over the limit.
    for (uint32_t i = 0; i < 3; ++i) bindings->add(name("n" + std::to_string(i)), space, 10 + i);
    EXPECT_EQ(bindings->count(), 3u);
    EXPECT_EQ(bindings->capacity(), 4u);
    // The check comes before the put, so even replacing a value doubles first.
    bindings->add(name("n0"), space, 99);
    EXPECT_EQ(bindings->capacity(), 8u);
    EXPECT_EQ(bindings->count(), 3u);
    // Growth has to place the entries anew, so both the replaced value and an untouched one (10 +
    // 2) are looked up in the doubled table.
    EXPECT_EQ(bindings->get(name("n0"), space), 99u);
    EXPECT_EQ(bindings->get(name("n2"), space), 12u);

    // The same rule at the smallest size: one entry in two slots is 5 against 8 and fits, a second
    // would be 10 against 8, so the table doubles to 4 first.
    NameBindingTable* small = table(1);
    small->add(name("only"), space, 1);
    EXPECT_EQ(small->capacity(), 2u);
    small->add(name("second"), space, 2);
    EXPECT_EQ(small->capacity(), 4u);
}

TEST_F(NameBindingTableTest, ManyNamesUnderSeveralNamespacesSurviveGrowth) {
    NameBindingTable* bindings = table();
    Namespace* spaces[] = {ns("one"), ns("two"), ns("three", 0, Namespace::kPackageInternal)};
    std::vector<String*> names;
    for (int i = 0; i < 300; ++i) names.push_back(name("name" + std::to_string(i)));
    // The values are distinct and never 0, because get() answers 0 for a missing entry. Name 0
    // takes 1 to 3 and name 1 takes 5 to 7, so a mix-up of name or namespace shows as a wrong
    // number.
    for (size_t i = 0; i < names.size(); ++i)
        for (size_t k = 0; k < std::size(spaces); ++k)
            bindings->add(names[i], spaces[k], uintptr_t(i * 4 + k + 1));
    EXPECT_EQ(bindings->count(), names.size() * std::size(spaces));
    // This is the four-fifths limit without division, widened to 64 bits so that the products
    // cannot overflow. For 900 entries it is 4500 <= 4 * capacity, which asks for at least 1125
    // slots and so for 2048.
    EXPECT_LE(uint64_t(bindings->count()) * 5, uint64_t(bindings->capacity()) * 4);
    // The second round repeats all lookups after a forced collection, so entries must come through
    // both growth and the collector unchanged.
    for (int round = 0; round < 2; ++round) {
        for (size_t i = 0; i < names.size(); ++i)
            for (size_t k = 0; k < std::size(spaces); ++k)
                ASSERT_EQ(bindings->get(names[i], spaces[k]), uintptr_t(i * 4 + k + 1)) << i << " " << k;
        gc->collect(false, true);
    }
    EXPECT_EQ(bindings->get(name("absent"), spaces[0]), 0u);
    // A known name under a namespace that was never added misses just as an unknown name does.
    EXPECT_EQ(bindings->get(names[0], ns("four")), 0u);
}

TEST_F(NameBindingTableTest, PublicNamesAreVisibleFromTheirVersionOn) {
    String* x = name("x");
    NameBindingTable* bindings = table();
    bindings->add(x, ns("lib", 20), 7);
    struct Case {
        Namespace* wanted;
        uintptr_t value;
    };
    // The entry sits at version 20. Asking from version 10 is too early and gives 0, while 20 and
    // 25 both reach it.
    const Case cases[] = {
        {ns("lib", 10), 0},
        {ns("lib", 20), 7},
        {ns("lib", 25), 7},
        {ns("other", 25), 0},
        // The version rule holds for public-kind namespaces only.
        {ns("lib", 25, Namespace::kPackageInternal), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bindings->get(x, c.wanted), c.value) << c.wanted->getApiVersionRank().value;

    NameBindingTable* internal = table();
    // With a package-internal entry, asking from 25 misses the one at 20, although a public
    // namespace would find it: outside the public kind the namespace itself has to match.
    internal->add(x, ns("lib", 20, Namespace::kPackageInternal), 7);
    EXPECT_EQ(internal->get(x, ns("lib", 25, Namespace::kPackageInternal)), 0u);
}

TEST_F(NameBindingTableTest, AnEntryKeepsTheLowestVersionItWasAddedUnder) {
    String* x = name("x");
    NameBindingTable* bindings = table();
    bindings->add(x, ns("lib", 30), 1);
    // nextIndex() returns 0 when there is nothing further, so a non-zero answer shows that the
    // entry is there.
    ASSERT_NE(bindings->nextIndex(0), 0u);
    // A later version finds the entry and replaces the value, keeping version 30.
    bindings->add(x, ns("lib", 40), 2);
    EXPECT_EQ(bindings->count(), 1u);
    uint32_t index = bindings->nextIndex(0);
    EXPECT_EQ(bindings->apiVersionRankAt(index), 30);
    EXPECT_EQ(bindings->valueAt(index), 2u);
    // An earlier version does not see the entry and adds its own.
    bindings->add(x, ns("lib", 10), 3);
    EXPECT_EQ(bindings->count(), 2u);
    // Asked from version 15, the entry at 30 is still out of sight and the one at 10 is visible,
    // so the answer is 3.
    EXPECT_EQ(bindings->get(x, ns("lib", 15)), 3u);
}

TEST_F(NameBindingTableTest, SetLookupsFindOneEntryOrReportAmbiguity) {
    String* x = name("x");
    Namespace* a = ns("a");
    Namespace* b = ns("b");
    Namespace* c = ns("c");
    // Three tables tell the cases apart: one name with different values under two namespaces, the
    // same name with equal values, and a single entry. Two matches are ambiguous only where their
    // values differ.
    NameBindingTable* differing = table();
    differing->add(x, a, 1);
    differing->add(x, b, 2);
    NameBindingTable* equal = table();
    equal->add(x, a, 5);
    equal->add(x, b, 5);
    NameBindingTable* single = table();
    single->add(x, a, 1);

    // The special results are static entries compared by address, so a caller can tell them from a
    // real entry without reading the value.
    EXPECT_EQ(differing->getBySet(x, set({a, b})), &NameBindingTable::kAmbiguousEntry);
    EXPECT_EQ(NameBindingTable::kAmbiguousEntry.value, NameBindingTable::kAmbiguousValue);
    const NameBindingTable::Entry* found = equal->getBySet(x, set({a, b}));
    EXPECT_EQ(found->value, 5u);
    // Either entry is a right answer when the values agree, so callers must not rely on which
    // namespace comes back.
    EXPECT_TRUE(found->ns == a || found->ns == b);
    // Nothing is stored under c, so b is the one match and the set lookup is not ambiguous.
    EXPECT_EQ(differing->getBySet(x, set({b, c}))->value, 2u);
    EXPECT_EQ(differing->getBySet(x, set({c})), &NameBindingTable::kNoEntry);
    EXPECT_EQ(differing->getBySet(name("y"), set({a, b})), &NameBindingTable::kNoEntry);
    EXPECT_EQ(single->getBySet(x, set({c, a}))->ns, a);
    EXPECT_FALSE(single->getBySet(x, set({a}))->othersExist());
    // othersExist() speaks of the name in the whole table, not of the set: the lookup through {a}
    // has one match, yet the entry under b makes it true.
    EXPECT_TRUE(differing->getBySet(x, set({a}))->othersExist());

    // Entries of one name and one URI at two versions are not "others".
    NameBindingTable* versions = table();
    versions->add(x, ns("v", 30), 1);
    versions->add(x, ns("v", 10), 2);
    // Version 40 can see both the entry at 30 and the one at 10. Their values differ, but the
    // result is 1, the value of the entry at 30, and not the ambiguity mark.
    EXPECT_EQ(versions->getBySet(x, set({ns("v", 40)}))->value, 1u);
    EXPECT_FALSE(versions->getBySet(x, set({ns("v", 40)}))->othersExist());
}

TEST_F(NameBindingTableTest, LookupsByMultinameAndByNameOnly) {
    String* x = name("x");
    Namespace* a = ns("a");
    Namespace* b = ns("b");
    NameBindingTable* bindings = table();
    bindings->add(x, a, 1);
    bindings->add(x, b, 2);

    Namespace* out = nullptr;
    // The namespace of the entry that matched comes back through the second argument. On a miss it
    // is set to null, so the b left by this call does not linger after the next one.
    EXPECT_EQ(bindings->getByMultiname(Multiname(b, x), out), 2u);
    EXPECT_EQ(out, b);
    EXPECT_EQ(bindings->getByMultiname(Multiname(ns("c"), x), out), 0u);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(bindings->getByMultiname(Multiname(set({ns("c"), b}), x), out), 2u);
    EXPECT_EQ(out, b);
    EXPECT_EQ(bindings->getByMultiname(Multiname(set({a, b}), x), out), NameBindingTable::kAmbiguousValue);
    // The cast picks the constructor that takes a set, since a bare nullptr would fit a Namespace
    // pointer as well. A null set matches nothing.
    EXPECT_EQ(bindings->getByMultiname(Multiname(static_cast<NamespaceSet*>(nullptr), x), out), 0u);

    // Without a namespace to go by, either entry for x may be returned, but the value and the
    // namespace must belong to the same one.
    const uintptr_t value = bindings->findByName(x, out);
    EXPECT_TRUE((value == 1 && out == a) || (value == 2 && out == b));
    EXPECT_EQ(bindings->findByName(name("y"), out), 0u);
    EXPECT_EQ(out, nullptr);

    // Names and namespaces that cannot be entries are neither stored nor found.
    bindings->add(nullptr, a, 3);
    bindings->add(x, nullptr, 3);
    EXPECT_EQ(bindings->count(), 2u);
    EXPECT_EQ(bindings->get(nullptr, a), 0u);
    EXPECT_EQ(bindings->get(x, nullptr), 0u);
}

TEST_F(NameBindingTableTest, IterationVisitsEveryEntryOnce) {
    NameBindingTable* bindings = table();
    Namespace* space = ns("it");
    // An empty table ends the iteration at once.
    EXPECT_EQ(bindings->nextIndex(0), 0u);
    uintptr_t expectedSum = 0;
    for (uintptr_t i = 1; i <= 20; ++i) {
        bindings->add(name("e" + std::to_string(i)), space, i);
        expectedSum += i;
    }
    // The count and the sum work together: skipping one entry and visiting another twice would
    // leave 20 visits but a sum other than 210.
    uintptr_t sum = 0;
    uint32_t visited = 0;
    // The walk starts from 0 and hands each index back to get the next one. The same 0 marks the
    // end, so it can never be the index of an entry.
    for (uint32_t index = 0; (index = bindings->nextIndex(index)) != 0;) {
        EXPECT_EQ(bindings->namespaceAt(index), space);
        EXPECT_EQ(bindings->get(bindings->nameAt(index), space), bindings->valueAt(index));
        sum += bindings->valueAt(index);
        ++visited;
    }
    EXPECT_EQ(visited, 20u);
    EXPECT_EQ(sum, expectedSum);
}

// The object holds a plain int and no pointers, so gcTrace() has nothing to trace and returns
// false.
class NamedThing : public Zunder::GCTraceableObject {
public:
    explicit NamedThing(int id) : id(id) {}
    bool gcTrace(Zunder::GC*, size_t) override { return false; }
    int id;
};

TEST_F(NameBindingTableTest, ReferenceValuesAreKeptAliveByTheTable) {
    auto* things = keep(NameReferenceTable<NamedThing>::create(gc, 2));
    Namespace* space = ns("things");
    // The things are not passed through keep(), so they depend on the table's references. Forty
    // adds from capacity 2 also carry those references through several growths before the first
    // collection.
    for (int i = 0; i < 40; ++i)
        things->add(name("thing" + std::to_string(i)), space,
                    new (gc, Zunder::kGCZero | Zunder::kGCContainsPointers | Zunder::kGCExactlyTraced)
                        NamedThing(i));
    for (int round = 0; round < 3; ++round) gc->collect(false, true);
    for (int i = 0; i < 40; ++i) {
        NamedThing* thing = things->get(name("thing" + std::to_string(i)), space);
        ASSERT_NE(thing, nullptr) << i;
        EXPECT_EQ(thing->id, i);
    }
    Namespace* out = nullptr;
    // The typed table reports a miss as a null pointer instead of a 0 value.
    EXPECT_EQ(things->getByMultiname(Multiname(space, name("missing")), out), nullptr);
}

TEST_F(NameBindingTableTest, EntriesHoldCountedReferencesUntilTheTableDies) {
    // The name and the namespace stay out of keep(), and their counts are read before the table
    // exists, so the checks below measure what the table adds and gives back.
    String* x = core->internStringLatin1("counted");
    Namespace* space = ns("counted.uri");
    const uint32_t nameCount = x->refCount();
    const uint32_t nsCount = space->refCount();
    // This table is not passed to keep() because the test deletes it by hand.
    NameBindingTable* bindings = NameBindingTable::create(gc, 2);
    bindings->add(x, space, 1);
    EXPECT_EQ(x->refCount(), nameCount + 1);
    EXPECT_EQ(space->refCount(), nsCount + 1);
    // Together with "counted" this makes eleven entries. The table doubles before the second,
    // fourth and seventh add, from 2 to 16 slots, so the entry for x is moved three times.
    for (int i = 0; i < 10; ++i) bindings->add(name("more" + std::to_string(i)), space, 2);
    // Growth moves references without counting them again.
    EXPECT_EQ(x->refCount(), nameCount + 1);
    delete bindings;
    EXPECT_EQ(x->refCount(), nameCount);
    // All eleven entries name this namespace, so its count returns to the start only if the table
    // releases it once for each entry.
    EXPECT_EQ(space->refCount(), nsCount);
}

}  // namespace Quenvar
