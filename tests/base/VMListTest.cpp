/*
 * Exercises the list families against a live collector: which elements survive a collection, how
 * many counts a list holds on its elements, and what its block is charged to the collector. Lists
 * that must be reached by tracing sit inside a collected owner, roots over small arrays keep the
 * owners alive, and collectTwice settles what is garbage. Lists on the stack cover counts,
 * splicing and capacity. The last tests cover refusals, with limit cases on heaps of their own and
 * index cases in child processes.
 */
#include "base/vmpi/VMList.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "base/memory/GCRoot.h"
#include "tests/base/GCTestSupport.h"
#include "tests/base/VMListTestSupport.h"

namespace Zunder {
namespace {

// ---------------------------------------------------------------------------------
// Traced lists and the collector

class VMList : public GCTest {
protected:
    // Counters outlive the collector, which finalizes what is left when it goes.
    int finalized = 0;
    int destroyed = 0;
};

// A collected object that owns one list. Its gcTrace hands the trace on to the list, without which
// the list's block would look unreachable. Returning false says that no further part of the owner
// is left to trace.
struct FinalizedOwner : GCTraceableObject {
    explicit FinalizedOwner(GC* gc) : list(gc) {}
    bool gcTrace(GC* gc, size_t /*cursor*/) override {
        list.gcTrace(gc);
        return false;
    }
    GCList<Finalized> list;
};

// Two collections: the first may finish a mark that began while the objects were
// still reachable from the stack.
void collectTwice(GC* gc) {
    gc->collect(false, true);
    gc->collect(false, true);
}

TEST_F(VMList, ATracedListKeepsItsElementsAliveAcrossCollections) {
    FinalizedOwner* holder[1] = {new (gc) FinalizedOwner(gc)};
    GCRoot root(gc, holder, sizeof holder);
    for (int i = 0; i < 600; ++i) holder[0]->list.add(new (gc) Finalized(&finalized));
    collectTwice(gc);
    EXPECT_EQ(finalized, 0);
    ASSERT_EQ(holder[0]->list.length(), 600u);
    for (uint32_t i = 0; i < 600; ++i) ASSERT_EQ(holder[0]->list.get(i)->counter, &finalized) << i;

    // The last element goes first: after removeAt(0) the length would be 599 and index 599 would
    // be past the end. The 598 elements left bring the total to 600 after clear().
    holder[0]->list.removeAt(599);
    holder[0]->list.removeAt(0);
    collectTwice(gc);
    EXPECT_EQ(finalized, 2);
    holder[0]->list.clear();
    collectTwice(gc);
    EXPECT_EQ(finalized, 600);
}

// A block that replaces another while the owner is already marked must still be
// traced: the owner goes grey again.
TEST_F(VMList, ABlockInstalledIntoAMarkedOwnerIsTraced) {
    FinalizedOwner* holder[1] = {new (gc) FinalizedOwner(gc)};
    GCRoot root(gc, holder, sizeof holder);
    FinalizedOwner* const owner = holder[0];
    holder[0]->list.add(new (gc) Finalized(&finalized));
    // Marking advances slice by slice until the owner reads as marked, with kGCFreeItem as the
    // mask over its state. The bound of 1000 slices turns a mark that never gets there into a
    // failed assertion instead of a hang.
    for (int slice = 0; slice < 1000 && (GC::stateOf(owner) & kGCFreeItem) != kGCMark; ++slice)
        gc->collectionWork();
    ASSERT_TRUE(gc->isMarking());
    ASSERT_EQ(GC::stateOf(owner) & kGCFreeItem, kGCMark) << "the owner was never marked";
    void* const oldBlock = blockOf(holder[0]->list);
    while (blockOf(holder[0]->list) == oldBlock) holder[0]->list.add(new (gc) Finalized(&finalized));
    gc->collect(false, true);
    gc->collect(false, true);
    EXPECT_EQ(finalized, 0);
    for (uint32_t i = 0; i < holder[0]->list.length(); ++i)
        ASSERT_EQ(holder[0]->list.get(i)->counter, &finalized) << i;
}

// A large block stored into after it was traced is traced again on the slots stored
// into: the elements set there, at either end of a trace part and past the old length,
// must be found.
TEST_F(VMList, ElementsStoredIntoAMarkedLargeBlockAreKept) {
    FinalizedOwner* holder[1] = {new (gc) FinalizedOwner(gc)};
    GCRoot root(gc, holder, sizeof holder);
    FinalizedOwner* const owner = holder[0];
    for (int i = 0; i < 600; ++i) owner->list.add(new (gc) Finalized(&finalized));
    gc->collect(false, true);
    void* const block = blockOf(owner->list);
    ASSERT_GT(GC::sizeOf(block), 1968u) << "a large block";
    for (int slice = 0; slice < 1000 && (GC::stateOf(block) & kGCFreeItem) != kGCMark; ++slice)
        gc->collectionWork();
    ASSERT_TRUE(gc->isMarking());
    // With 250 elements to a trace part, 0 and 249 are the ends of the first part, 250 starts the
    // second and 599 is the last old slot. The five replaced elements lose their only reference
    // and are finalized; the add makes the length 601.
    const uint32_t replaced[] = {0, 1, 249, 250, 599};
    for (uint32_t i : replaced) owner->list.set(i, new (gc) Finalized(&finalized));
    owner->list.add(new (gc) Finalized(&finalized));
    gc->collect(false, true);
    gc->collect(false, true);
    EXPECT_EQ(finalized, int(std::size(replaced)));
    ASSERT_EQ(owner->list.length(), 601u);
    for (uint32_t i = 0; i < owner->list.length(); ++i)
        ASSERT_EQ(owner->list.get(i)->counter, &finalized) << i;
}

// The cursor is the number of the part to trace, and true means that another part is left. For 600
// elements the parts are 0 to 249, 250 to 499 and 500 to 599, hence true, true, false; 250
// elements fit in one part, so the first call already answers false.
TEST_F(VMList, IncrementalTraceVisits250ElementsPerCall) {
    struct Case {
        uint32_t length;
        std::vector<bool> answers;
    };
    for (const Case& c :
         {Case{0, {false}}, Case{250, {false}}, Case{251, {true, false}}, Case{600, {true, true, false}}}) {
        GCList<Node> list(gc, 0);
        // Storing null at the last index gives the list its length without allocating nodes.
        // Length 0 is left out because 0 - 1 wraps to 0xFFFFFFFF, an index past the length limit.
        if (c.length) list.set(c.length - 1, nullptr);
        auto* block = static_cast<GCTraceableObject*>(blockOf(list));
        for (size_t cursor = 0; cursor < c.answers.size(); ++cursor)
            EXPECT_EQ(block->gcTrace(gc, cursor), c.answers[cursor]) << c.length << " cursor " << cursor;
    }
}

// The list goes from [a, a] to [a, b] by the set, to [b, b, a, b] by the insert of two, and gains
// a null at the end, which takes a slot but no count. Removing index 0 leaves [b, a, b, null], so
// b keeps two counts and a is found at index 1.
TEST_F(VMList, RCListHoldsOneCountPerElement) {
    auto* a = new (gc) Counted(&destroyed);
    auto* b = new (gc) Counted(&destroyed);
    {
        RCList<Counted> list(gc);
        list.add(a);
        list.add(a);
        EXPECT_EQ(a->refCount(), 2u);
        EXPECT_FALSE(a->isInZCT());
        list.set(1, b);
        EXPECT_EQ(a->refCount(), 1u);
        EXPECT_EQ(b->refCount(), 1u);
        list.insert(0, b, 2);
        EXPECT_EQ(b->refCount(), 3u);
        list.add(nullptr);
        EXPECT_EQ(list.length(), 5u);
        EXPECT_EQ(list.removeAt(0), b);
        EXPECT_EQ(b->refCount(), 2u);
        EXPECT_EQ(list.indexOf(a), 1u);

        // Counted references keep the elements out of a reap that ignores the stack.
        gc->zct().reap(false);
        EXPECT_EQ(destroyed, 0);
        list.clear();
        EXPECT_EQ(a->refCount(), 0u);
        EXPECT_EQ(b->refCount(), 0u);
        list.add(a);
        EXPECT_EQ(a->refCount(), 1u);
    }
    EXPECT_EQ(a->refCount(), 0u) << "destruction drops the counts";
    EXPECT_TRUE(a->isInZCT());
}

// The first destroy() drops the count on a. The second call, and the destructor after it, meet a
// detached list and must not drop anything again.
TEST_F(VMList, RCListDestroyLeavesItDetached) {
    RCList<Counted> list(gc);
    auto* a = new (gc) Counted;
    list.add(a);
    EXPECT_FALSE(list.isDetached());
    list.destroy();
    EXPECT_TRUE(list.isDetached());
    EXPECT_EQ(a->refCount(), 0u);
    list.destroy();
}

// An owner whose list dies with it in a sweep; `owners` counts the owners finalized.
struct SweptOwner : GCTraceableObject {
    SweptOwner(GC* gc, uint32_t capacity, int* owners) : list(gc, capacity), owners(owners) {}
    ~SweptOwner() override { ++*owners; }
    bool gcTrace(GC* gc, size_t /*cursor*/) override {
        list.gcTrace(gc);
        return false;
    }
    CollectedOwnerList<RCList<Counted>> list;
    int* owners;
};

// The sweep finalizes blocks by size class, so the list's block goes before its owner
// for some capacities and after it for others: the owner's end leaves the block and
// what it holds alone (a live element keeps the count the dead block held), and the
// sweep takes both. The collector has a core, so only the sweep keeps the list from
// tearing down.
TEST_F(VMList, AListWhoseOwnerDiesInASweepLeavesItsBlockToTheSweep) {
    int core = 0;
    // A non-null core is all this test needs, so the address of a local int serves. It is reset
    // before the test returns because the collector outlives the test body.
    gc->setCore(&core);
    for (uint32_t capacity : {4u, 64u, 300u}) {
        int owners = 0;
        // The element has a root of its own, so it survives the owner and can be read afterwards.
        // Its count stays at 1 because no release ran, not because a list still holds it.
        Counted* kept[1] = {new (gc) Counted};
        GCRoot keptRoot(gc, kept, sizeof kept);
        {
            SweptOwner* holder[1] = {new (gc) SweptOwner(gc, capacity, &owners)};
            GCRoot root(gc, holder, sizeof holder);
            holder[0]->list.add(kept[0]);
            holder[0] = nullptr;
        }
        collectTwice(gc);
        EXPECT_EQ(owners, 1) << capacity;
        EXPECT_EQ(kept[0]->refCount(), 1u) << capacity;
    }
    gc->setCore(nullptr);
}

// Outside a sweep the list is torn down and its counts dropped while the collector has
// a core; once the core is gone what the block holds is left to the collector.
TEST_F(VMList, AListInACollectedOwnerReleasesItsElementsOnlyWhileItsCollectorHasACore) {
    int core = 0;
    struct Case {
        void* core;
        uint32_t countAfterward;
    };
    for (const Case& c : {Case{&core, 0}, Case{nullptr, 1}}) {
        gc->setCore(c.core);
        auto* element = new (gc) Counted;
        {
            CollectedOwnerList<RCList<Counted>> list(gc);
            list.add(element);
            EXPECT_EQ(element->refCount(), 1u);
        }
        EXPECT_EQ(element->refCount(), c.countAfterward) << (c.core ? "with a core" : "without a core");
    }
    gc->setCore(nullptr);
}

// ---------------------------------------------------------------------------------
// Weak references

struct WeakOwner : GCTraceableObject {
    explicit WeakOwner(GC* gc) : list(gc), other(gc) {}
    bool gcTrace(GC* gc, size_t /*cursor*/) override {
        // Tracing a weak list keeps its block alive but not the nodes it refers to, so a node held
        // by nothing else reads as null after a collection.
        list.gcTrace(gc);
        other.gcTrace(gc);
        return false;
    }
    WeakRefList<Node> list;
    WeakRefList<Node> other;
};

// Fixture with an owner of two weak lists and four node slots, both rooted. A node placed in kept
// stays alive; one added to a weak list alone is collected. The roots are made after the base
// SetUp and dropped before the base TearDown, so that they do not outlive the collector.
class VMListWeak : public GCTest {
protected:
    void SetUp() override {
        GCTest::SetUp();
        m_ownerRoot = std::make_unique<GCRoot>(gc, owner, sizeof owner);
        m_keptRoot = std::make_unique<GCRoot>(gc, kept, sizeof kept);
        owner[0] = new (gc) WeakOwner(gc);
    }
    void TearDown() override {
        m_keptRoot.reset();
        m_ownerRoot.reset();
        GCTest::TearDown();
    }
    WeakRefList<Node>& list() { return owner[0]->list; }

    WeakOwner* owner[1] = {};
    Node* kept[4] = {};

private:
    std::unique_ptr<GCRoot> m_ownerRoot;
    std::unique_ptr<GCRoot> m_keptRoot;
};

// The list starts as [kept0, x, kept1, null, y] and reads [kept0, null, kept1, null, null] once x
// and y are collected. Dead slots stay in place, so the length is still 5 and a search for null
// stops at index 1, ahead of the null stored at 3.
TEST_F(VMListWeak, ReadsAnswerNullOnceTheReferentIsCollected) {
    kept[0] = new (gc) Node;
    kept[1] = new (gc) Node;
    list().add(kept[0]);
    list().add(new (gc) Node);
    list().add(kept[1]);
    list().add(nullptr);
    list().add(new (gc) Node);
    EXPECT_EQ(list().indexOf(kept[1]), 2u);
    collectTwice(gc);
    ASSERT_EQ(list().length(), 5u);
    EXPECT_EQ(list().get(0), kept[0]);
    EXPECT_EQ(list().get(1), nullptr);
    EXPECT_EQ(list().last(), nullptr);
    EXPECT_EQ(list().indexOf(nullptr), 1u);
    EXPECT_EQ(list().indexOf(kept[1]), 2u);

    owner[0]->other.add(kept[1]);
    owner[0]->other.addAll(list());
    ASSERT_EQ(owner[0]->other.length(), 6u);
    EXPECT_EQ(owner[0]->other.get(1), kept[0]);
    EXPECT_EQ(owner[0]->other.get(2), nullptr);
    EXPECT_EQ(owner[0]->other.get(3), kept[1]);
    EXPECT_EQ(list().removeAt(1), nullptr);
    EXPECT_EQ(list().removeLast(), nullptr);
    EXPECT_EQ(list().length(), 3u);
}

TEST_F(VMListWeak, RemoveCollectedItemsKeepsTheLiveOnesInOrder) {
    EXPECT_EQ(list().removeCollectedItems(), 0u) << "empty list";
    for (int i = 0; i < 4; ++i) kept[i] = new (gc) Node;
    for (int i = 0; i < 4; ++i) list().add(kept[i]);
    EXPECT_EQ(list().removeCollectedItems(), 0u) << "nothing collected";
    EXPECT_EQ(list().length(), 4u);

    // Kept and dropped nodes alternate, so the live ones sit at 0, 2, 4 and 6 and must move down
    // to 0 to 3. A second call finds nothing more to remove.
    WeakRefList<Node>& mixed = owner[0]->other;
    for (int i = 0; i < 4; ++i) {
        mixed.add(kept[i]);
        mixed.add(new (gc) Node);
    }
    collectTwice(gc);
    EXPECT_EQ(mixed.removeCollectedItems(), 4u);
    ASSERT_EQ(mixed.length(), 4u);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(mixed.get(i), kept[i]) << i;
    EXPECT_EQ(mixed.removeCollectedItems(), 0u);
    EXPECT_EQ(mixed.length(), 4u);

    for (Node*& node : kept) node = nullptr;
    collectTwice(gc);
    EXPECT_EQ(list().removeCollectedItems(), 4u);
    EXPECT_EQ(list().length(), 0u);
    EXPECT_EQ(mixed.removeCollectedItems(), 4u);
    EXPECT_EQ(mixed.length(), 0u);
}

// ---------------------------------------------------------------------------------
// Atoms

TEST_F(VMList, AtomListRetainsCountedAtomsAndReleasesWhatItDrops) {
    auto* a = new (gc) Counted;
    auto* b = new (gc) Counted;
    const Atom atomA = objectAtom(a);
    // Atoms carry their kind in the low three bits. This one has 2 where objectAtom puts 1, and
    // the list counts both.
    const Atom stringB = reinterpret_cast<Atom>(b) | 2;
    AtomList list(gc);
    list.add(atomA);
    list.add(stringB);
    list.add(intAtom(5));
    list.set(0, atomA);
    EXPECT_EQ(a->refCount(), 1u) << "storing an atom over itself";
    list.insert(1, atomA, 2);
    EXPECT_EQ(a->refCount(), 3u);
    EXPECT_EQ(list.removeAt(1), atomA);
    EXPECT_EQ(a->refCount(), 2u);
    list.set(0, intAtom(9));
    EXPECT_EQ(a->refCount(), 1u);
    EXPECT_EQ(b->refCount(), 1u);

    // [int 9, a, b, int 5]: grow, then shrink below the counted atoms.
    list.setLength(7);
    for (uint32_t i = 4; i < 7; ++i) EXPECT_EQ(list.get(i), kNullAtom) << i;
    list.setLength(1);
    EXPECT_EQ(a->refCount(), 0u);
    EXPECT_EQ(b->refCount(), 0u);
    // Growing again over the slots just cut must show null atoms; a released atom left there would
    // come back uncounted.
    list.setLength(3);
    EXPECT_EQ(list.get(1), kNullAtom);
    EXPECT_EQ(list.get(2), kNullAtom);

    // Null pointer atoms and boxed doubles hold no count.
    list.add(1);
    // The plain 1 above is the object tag with no address. This atom does carry the address of a,
    // but under tag 7, so the count must stay 0.
    list.add(reinterpret_cast<Atom>(a) | 7);
    EXPECT_EQ(a->refCount(), 0u);
    list.clear();
    EXPECT_EQ(list.length(), 0u);
}

TEST_F(VMList, AtomListSpliceReleasesTheDeletedAtoms) {
    auto* a = new (gc) Counted;
    auto* b = new (gc) Counted;
    auto* c = new (gc) Counted;
    const Atom initial[3] = {objectAtom(a), objectAtom(b), objectAtom(c)};
    AtomList list(gc, 3, initial);
    EXPECT_EQ(a->refCount(), 1u);
    const Atom replacement[1] = {objectAtom(c)};
    // The arguments are the index, the insert count, the delete count and the values. [a, b, c]
    // loses a and b and gains c at the front, giving [c, c] with two counts on c.
    list.splice(0, 1, 2, replacement);
    ASSERT_EQ(list.length(), 2u);
    EXPECT_EQ(list.get(0), objectAtom(c));
    EXPECT_EQ(list.get(1), objectAtom(c));
    EXPECT_EQ(a->refCount(), 0u);
    EXPECT_EQ(b->refCount(), 0u);
    EXPECT_EQ(c->refCount(), 2u);

    // A null source inserts zero atoms, giving [c, 0, 0, c]. The spliceFrom below replaces index 0
    // with the two atoms at index 2 of the same list, 0 and c, for [0, c, 0, 0, c]; one count on c
    // is dropped and one added. Source and target overlap, so the atoms copied must be those from
    // before the move.
    list.splice(1, 2, 0, nullptr);
    EXPECT_EQ(list.get(1), Atom(0));
    EXPECT_EQ(list.get(3), objectAtom(c));
    list.spliceFrom(0, 2, 1, list, 2);
    ASSERT_EQ(list.length(), 5u);
    EXPECT_EQ(list.get(0), Atom(0));
    EXPECT_EQ(list.get(1), objectAtom(c));
    EXPECT_EQ(c->refCount(), 2u);

    list.reverse();
    EXPECT_EQ(list.get(0), objectAtom(c));
    EXPECT_EQ(list.get(3), objectAtom(c));
    EXPECT_EQ(c->refCount(), 2u);
    list.insertRange(1, initial, 2);
    EXPECT_EQ(list.get(1), objectAtom(a));
    EXPECT_EQ(list.get(2), objectAtom(b));
    EXPECT_EQ(a->refCount(), 1u);

    AtomList copy(gc);
    copy.addAll(list);
    EXPECT_EQ(copy.length(), 7u);
    EXPECT_EQ(c->refCount(), 4u);
    // Appending a list to itself must copy the 7 atoms it had at the start and stop there,
    // although it grows to 14 meanwhile.
    copy.addAll(copy);
    EXPECT_EQ(copy.length(), 14u);
    EXPECT_EQ(c->refCount(), 6u);
}

TEST_F(VMList, AtomListSetCapacityReleasesTheCutAtoms) {
    auto* a = new (gc) Counted;
    AtomList list(gc, 0);
    for (int i = 0; i < 10; ++i) list.add(objectAtom(a));
    EXPECT_EQ(a->refCount(), 10u);
    // Cutting the capacity below the length shortens the list and releases the atoms past the cut.
    // The request for 2 below is raised to a minimum of 4, so four atoms stay, not two.
    list.setCapacity(6);
    EXPECT_EQ(list.length(), 6u);
    EXPECT_EQ(a->refCount(), 6u);
    list.setCapacity(2);
    EXPECT_GE(list.capacity(), 4u);
    EXPECT_EQ(list.length(), 4u);
    EXPECT_EQ(a->refCount(), 4u);
    list.setCapacity(40);
    EXPECT_GE(list.capacity(), 40u);
    EXPECT_EQ(list.get(3), objectAtom(a));
}

// ---------------------------------------------------------------------------------
// FixedMalloc families

TEST_F(VMList, DataListSpliceReplacesTheRange) {
    struct Case {
        const char* name;
        uint32_t index, insertCount, deleteCount;
        std::vector<int32_t> values;  // empty: inserted as zero
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {"insert only", 1, 2, 0, {8, 9}, {1, 8, 9, 2, 3, 4, 5}},
        {"delete only", 1, 0, 2, {}, {1, 4, 5}},
        {"delete more than inserted", 1, 1, 3, {8}, {1, 8, 5}},
        {"insert more than deleted", 0, 3, 1, {7, 8, 9}, {7, 8, 9, 2, 3, 4, 5}},
        {"as many as deleted", 2, 2, 2, {8, 9}, {1, 2, 8, 9, 5}},
        {"zeros at the end", 5, 2, 0, {}, {1, 2, 3, 4, 5, 0, 0}},
        {"everything", 0, 0, 5, {}, {}},
    };
    const int32_t initial[5] = {1, 2, 3, 4, 5};
    for (const Case& c : cases) {
        DataList<int32_t> list(gc, 5, initial);
        list.splice(c.index, c.insertCount, c.deleteCount, c.values.empty() ? nullptr : c.values.data());
        std::vector<int32_t> contents;
        for (uint32_t i = 0; i < list.length(); ++i) contents.push_back(list.get(i));
        EXPECT_EQ(contents, c.expected) << c.name;
    }

    DataList<int32_t> list(gc, 5, initial);
    // The list inserts its own last two values at the front: [4, 5, 1, 2, 3, 4, 5]. The next
    // splice replaces the 5 at index 4 of the other list with the first of these, a 4.
    list.spliceFrom(0, 2, 0, list, 3);
    DataList<int32_t> other(gc, 5, initial);
    other.spliceFrom(4, 1, 1, list, 0);
    std::vector<int32_t> contents;
    for (uint32_t i = 0; i < other.length(); ++i) contents.push_back(other.get(i));
    EXPECT_EQ(contents, (std::vector<int32_t>{1, 2, 3, 4, 4}));
    EXPECT_EQ(list.get(0), 4);
    EXPECT_EQ(list.get(1), 5);
    EXPECT_EQ(list.length(), 7u);
}

TEST_F(VMList, DataListSetLengthAndReverse) {
    const double initial[4] = {0.5, 1.5, 2.5, 3.5};
    DataList<double> list(gc, 4, initial);
    list.reverse();
    EXPECT_EQ(list.get(0), 3.5);
    EXPECT_EQ(list.get(3), 0.5);
    list.setLength(2);
    list.setLength(4);
    EXPECT_EQ(list.get(2), 0.0) << "shrinking zeroes what it cuts";
    list.setLength(30);
    // Growth leaves a quarter to spare: at least 30 + 7 = 37 slots here, and at least 125 after
    // ensureCapacity(100) below.
    EXPECT_GE(list.capacity(), 30u + 30 / 4);
    EXPECT_EQ(list.get(29), 0.0);
    list.ensureCapacity(100);
    EXPECT_GE(list.capacity(), 125u);
    EXPECT_EQ(list.get(1), 2.5);
}

TEST_F(VMList, FixedMallocListsChargeTheirBlocksToTheCollector) {
    const uint64_t before = gc->externalMemory(1);
    {
        UnmanagedPointerList<int> pointers(gc, 100);
        EXPECT_GE(pointers.storageBytes(), 8u + 8 * 100);
        EXPECT_EQ(gc->externalMemory(1), before + pointers.storageBytes());
        DataList<int32_t> numbers(gc, 0);
        EXPECT_GE(numbers.storageBytes(), 4u + 4 * 4);
        EXPECT_EQ(gc->externalMemory(1), before + pointers.storageBytes() + numbers.storageBytes());
        // Index 999 makes the length 1000, and with room to spare the block must hold at least
        // 1249 slots, 5000 bytes with its header. The old block's charge must go when the new one
        // is added, or the sum would be too high.
        numbers.set(999, 7);
        EXPECT_GE(numbers.storageBytes(), 4u + 4 * 1249);
        EXPECT_EQ(gc->externalMemory(1), before + pointers.storageBytes() + numbers.storageBytes());
        // A destroyed list gives back its charge at once and reports 0 bytes. Its destructor at
        // the end of the scope must not give the charge back a second time.
        pointers.destroy();
        EXPECT_TRUE(pointers.isDetached());
        EXPECT_EQ(pointers.storageBytes(), 0u);
        EXPECT_EQ(gc->externalMemory(1), before + numbers.storageBytes());
    }
    EXPECT_EQ(gc->externalMemory(1), before);
}

// Asks at compile time whether add(1) is a valid call on the list type, so a static_assert can
// show that a family leaves the operation out. HasLast does the same for last().
template <class List>
concept CanAdd = requires(List list) {
    list.add(1);
};
template <class List>
concept HasLast = requires(List list) {
    list.last();
};

TEST_F(VMList, FamilySpecificOperations) {
    int pointees[3];
    UnmanagedPointerList<int> pointers(gc);
    pointers.add(&pointees[0]);
    pointers.add(&pointees[1]);
    EXPECT_EQ(pointers.last(), &pointees[1]);
    pointers.ensureCapacity(50);
    EXPECT_GE(pointers.capacity(), 62u);
    EXPECT_EQ(pointers.indexOf(&pointees[1]), 1u);

    DataList<int32_t> ints(gc);
    ints.add(-3);
    EXPECT_EQ(ints.last(), -3);
    DataList<uint32_t> uints(gc);
    uints.add(0xFFFFFFFFu);
    EXPECT_EQ(uints.removeLast(), 0xFFFFFFFFu);
    static_assert(!CanAdd<DataList<double>>);
    static_assert(CanAdd<DataList<uint32_t>>);
    static_assert(!HasLast<DataList<uint32_t>>);
}

// ---------------------------------------------------------------------------------
// Limits

// Each case runs on a heap of its own: the too-large error aborts the heap.
TEST(VMListLimits, LengthsFrom2To27AreTheTooLargeError) {
    struct Case {
        const char* name;
        std::function<void(GC*)> work;
    };
    // The first case stores at index 2^27 - 1, which makes the length exactly the limit and so
    // already too large. Index 0xFFFFFFFF needs a length of 2^32, which wraps to 0 in 32 bits, and
    // 2^30 doubles take 2^33 bytes; both must be refused before a wrapped value is used.
    const Case cases[] = {
        {"set at 2^27 - 1", [](GC* gc) { DataList<int32_t>(gc).set(kListLengthLimit - 1, 1); }},
        {"insert 2^27", [](GC* gc) { GCList<Node>(gc).insert(0, nullptr, kListLengthLimit); }},
        {"atom setLength 2^27", [](GC* gc) { AtomList(gc).setLength(kListLengthLimit); }},
        {"set index 0xFFFFFFFF", [](GC* gc) { UnmanagedPointerList<int>(gc).set(0xFFFFFFFF, nullptr); }},
        {"atom capacity above 2^29", [](GC* gc) { AtomList(gc).setCapacity((uint32_t(1) << 29) + 1); }},
        {"ensure capacity 0xFFFFFFFF", [](GC* gc) { DataList<double>(gc).ensureCapacity(0xFFFFFFFF); }},
        {"construct with 2^30 doubles", [](GC* gc) { DataList<double>(gc, uint32_t(1) << 30); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GCHeap::init(GCHeapConfig());
        // A suspended outer frame keeps the aborted heap alive, so the case can clean up.
        HeapEntryFrame outer;
        outer.setSuspended(true);
        // The collector is made outside the frame that aborts, so it is still there to be deleted.
        // The order afterwards matters: wake the outer frame, delete the collector, then destroy
        // the heap it was built on.
        GC* gc = new GC(GCHeap::instance(), GCConfig());
        LogCapture log;
        bool completed;
        {
            HeapEntryFrame frame;
            completed = frame.run([&] {
                GCEnterScope scope(gc);
                c.work(gc);
            });
        }
        EXPECT_FALSE(completed);
        EXPECT_NE(log.text().find("Implementation limit exceeded: attempting to allocate too-large object\n"),
                  std::string::npos)
            << log.text();
        outer.setSuspended(false);
        delete gc;
        GCHeap::destroy();
    }
}

class VMListIndexDeathTest : public GCTest {};

// Writes the caller asks for outside the list stop instead of landing past the block.
TEST_F(VMListIndexDeathTest, MovesOutsideTheListStop) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const int32_t initial[3] = {1, 2, 3};
    DataList<int32_t> list(gc, 3, initial);
    // With a length of 3, index 3 is one past the last element. An insert at 3 would append, but 4
    // leaves a gap; deleting 3 from index 1 reaches 4, and copying 2 from index 2 would read up to
    // 4.
    EXPECT_DEATH(list.removeAt(3), "");
    EXPECT_DEATH(list.insert(4, 0, 1), "");
    EXPECT_DEATH(list.splice(1, 0, 3, nullptr), "");
    EXPECT_DEATH(list.spliceFrom(0, 2, 0, list, 2), "");
    AtomList empty(gc);
    EXPECT_DEATH(empty.removeLast(), "");
    EXPECT_EQ(list.length(), 3u);
}

}  // namespace
}  // namespace Zunder
