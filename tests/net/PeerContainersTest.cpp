// The peer transport's containers: handle lists, the skip-list set and its maps, range
// sets, counted ranges and bit vectors.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/p2p/support/BitVector.h"
#include "net/p2p/support/DataBuffer.h"
#include "net/p2p/support/HandleList.h"
#include "net/p2p/support/RangeSet.h"
#include "net/p2p/support/SortedSet.h"
#include "tests/net/PeerHeap.h"

namespace net::p2p {
namespace {

using PeerHandleList = PeerHeap;
using PeerSortedSet = PeerHeap;
using PeerRangeSet = PeerHeap;
using PeerBitVector = PeerHeap;

// A counted object that says when it goes.
class Token : public RefCounted {
public:
    // `gone` may be null, and then nothing is recorded. Otherwise it must outlive the token,
    // because the destructor writes to it.
    Token(int value, std::vector<int>* gone = nullptr) : value(value), m_gone(gone) {}
    ~Token() override {
        if (m_gone) m_gone->push_back(value);
    }
    const int value;

private:
    std::vector<int>* m_gone;
};

// The elements' values in list order. Handle 0 asks for the first element, and the walk ends on a
// handle that is not positive, such as the -1 given after the last one.
std::vector<int> valuesOf(const HandleList& list) {
    std::vector<int> values;
    for (int32_t handle = list.next(0); handle > 0; handle = list.next(handle))
        values.push_back(static_cast<Token*>(list.objectAt(handle))->value);
    return values;
}

TEST_F(PeerHandleList, HandlesStayAndFreedSlotsComeBackLast) {
    HandleList list(retainCounted, releaseCounted);
    std::vector<Token*> tokens;
    for (int i = 0; i < 8; ++i) tokens.push_back(new Token(i));
    // Element handles start at 2. A capacity of 4 therefore has room for two elements, and the
    // third append has to grow the list.
    EXPECT_EQ(list.append(tokens[0]), 2);
    EXPECT_EQ(list.append(tokens[1]), 3);
    EXPECT_EQ(list.capacity(), 4u);
    EXPECT_EQ(list.append(tokens[2]), 4) << "the third element grows the list";
    EXPECT_EQ(list.capacity(), 16u);
    EXPECT_EQ(list.objectAt(2), tokens[0]) << "growth keeps the handles";
    EXPECT_EQ(list.objectAt(3), tokens[1]);
    EXPECT_EQ(list.append(tokens[3]), 5);
    EXPECT_EQ(list.append(tokens[4]), 6);
    ASSERT_TRUE(list.remove(2));
    // Slot 2 has just been freed, yet the append takes 7, the next slot not used so far. A stale
    // handle is thus not reused at once.
    EXPECT_EQ(list.append(tokens[5]), 7) << "a freed slot goes to the end of the free ring";
    EXPECT_FALSE(list.remove(0));
    EXPECT_FALSE(list.remove(1));
    EXPECT_FALSE(list.remove(2)) << "already free";
    EXPECT_EQ(list.next(1), -1);
    EXPECT_EQ(valuesOf(list), (std::vector<int>{1, 2, 3, 4, 5}));
    // What remains is the reference from `new`, which the test drops below. The tokens still in
    // the list live on until the list releases them.
    EXPECT_EQ(tokens[0]->referenceCount(), 1) << "removal released the list's reference";
    for (Token* token : tokens) release(token);
}

TEST_F(PeerHandleList, CapacitiesGrowByHalf) {
    // Without retain and release callbacks the list only stores pointers, so the address of one
    // local can be appended 64 times.
    HandleList list;
    std::vector<uint32_t> capacities;
    int marker = 0;
    for (int i = 0; i < 64; ++i) {
        list.append(&marker);
        if (capacities.empty() || capacities.back() != list.capacity()) capacities.push_back(list.capacity());
    }
    // From 16 on, each capacity is the last one plus its half, rounded down, plus 2: 16 + 8 + 2 =
    // 26, 26 + 13 + 2 = 41, 41 + 20 + 2 = 63, 63 + 31 + 2 = 96. The first step, from 4 to 16, is
    // larger than this rule gives.
    EXPECT_EQ(capacities, (std::vector<uint32_t>{4, 16, 26, 41, 63, 96}));
}

TEST_F(PeerHandleList, MovesAndRotation) {
    HandleList list(retainCounted, releaseCounted);
    int32_t handles[5];
    for (int i = 0; i < 5; ++i) {
        // The test's own reference ends with each pass, so from then on the list alone keeps the
        // token alive.
        Adopted<Token> token(new Token(i));
        handles[i] = list.append(token.get());
    }
    // Moving changes an element's place but not its handle, which is why the saved handles stay
    // usable through the steps below.
    ASSERT_TRUE(list.moveToFront(handles[3]));
    EXPECT_EQ(valuesOf(list), (std::vector<int>{3, 0, 1, 2, 4}));
    ASSERT_TRUE(list.moveToBack(handles[0]));
    EXPECT_EQ(valuesOf(list), (std::vector<int>{3, 1, 2, 4, 0}));
    // Rotation makes the given element the last one: in 3, 1, 2, 4, 0 the part after 2 comes to
    // the front and gives 4, 0, 3, 1, 2.
    ASSERT_TRUE(list.rotateAfter(handles[2]));
    EXPECT_EQ(valuesOf(list), (std::vector<int>{4, 0, 3, 1, 2}));
    // Handle 0 is accepted and leaves the order alone, as the list checked after the insertion
    // shows.
    EXPECT_TRUE(list.rotateAfter(0));
    EXPECT_FALSE(list.moveToFront(40));
    Adopted<Token> between(new Token(9));
    // An unknown position inserts nothing, so 9 appears just once in the list below.
    EXPECT_EQ(list.insertBefore(between.get(), 99), -1);
    list.insertAfter(between.get(), handles[3]);
    EXPECT_EQ(valuesOf(list), (std::vector<int>{4, 0, 3, 9, 1, 2}));
    EXPECT_EQ(list.find(between.get()), list.next(handles[3]));
}

// A release that comes back into the list finds it whole.
TEST_F(PeerHandleList, ARemovalThatReentersTheList) {
    // Declared outside the block so that it is still there when the pool's destructor releases the
    // last token.
    std::vector<int> gone;
    // Its destructor removes the list's new first element while the outer removal is still
    // running. The element must therefore be unlinked before it is released. `list` has to be set
    // before that release.
    struct Reentering : RefCounted {
        HandleList* list = nullptr;
        ~Reentering() override { list->removeFirst(); }
    };
    {
        OwningList pool;
        auto* first = pool.adopt(new Reentering);
        first->list = &pool;
        pool.adopt(new Token(1, &gone));
        pool.adopt(new Token(2, &gone));
        pool.removeFirst();  // its release removes the next one too
        // Three were adopted. The test's call removed the first and the nested call removed token
        // 1, which leaves token 2.
        EXPECT_EQ(pool.count(), 1u);
        EXPECT_EQ(gone, (std::vector<int>{1}));
    }
    EXPECT_EQ(gone, (std::vector<int>{1, 2})) << "the pool released what it adopted";
}

TEST_F(PeerHandleList, ASizedListKeepsItsTotal) {
    // The callback gives each element's size: 3 + 2 = 5 bytes, then 2 once the first buffer is
    // removed. A removal that fails must not subtract the size again.
    SizedList list([](const void* element) { return static_cast<const DataBuffer*>(element)->length(); },
                   retainCounted, releaseCounted);
    Adopted<DataBuffer> a(new DataBuffer("abc", 3));
    Adopted<DataBuffer> b(new DataBuffer("de", 2));
    const int32_t first = list.append(a.get());
    list.append(b.get());
    EXPECT_EQ(list.total(), 5u);
    ASSERT_TRUE(list.remove(first));
    EXPECT_EQ(list.total(), 2u);
    EXPECT_FALSE(list.remove(first));
    EXPECT_EQ(list.total(), 2u);
}

// Visitor for `forEach`; the context is the vector to fill, and returning true lets the walk go
// on.
bool collect(void* element, void* context) {
    static_cast<std::vector<int>*>(context)->push_back(static_cast<Token*>(element)->value);
    return true;
}

// A strict order: two tokens of one value are not less than each other either way, and
// `equalByValue` agrees with it.
bool lessByValue(const void* left, const void* right) {
    return static_cast<const Token*>(left)->value < static_cast<const Token*>(right)->value;
}

bool equalByValue(const void* left, const void* right) {
    return static_cast<const Token*>(left)->value == static_cast<const Token*>(right)->value;
}

TEST_F(PeerSortedSet, OrderDuplicatesAndReplacement) {
    std::vector<int> gone;
    SortedSet plain(lessByValue, equalByValue, retainCounted, releaseCounted);
    UniqueSet unique(lessByValue, equalByValue, retainCounted, releaseCounted);
    for (int value : {5, 1, 9, 5, 3, 7, 1}) {
        Adopted<Token> token(new Token(value, &gone));
        ASSERT_TRUE(plain.insert(token.get()));
        // Inserting a value the unique set already holds also succeeds, so seven inserts return
        // true while five elements remain.
        ASSERT_TRUE(unique.insert(token.get()));
    }
    std::vector<int> plainValues, uniqueValues;
    plain.forEach(collect, &plainValues);
    unique.forEach(collect, &uniqueValues);
    EXPECT_EQ(plainValues, (std::vector<int>{1, 1, 3, 5, 5, 7, 9}));
    EXPECT_EQ(uniqueValues, (std::vector<int>{1, 3, 5, 7, 9}));
    EXPECT_EQ(unique.count(), 5u);
    // A probe on the stack serves only for comparing. It must not be inserted, because the set
    // would then take part in the lifetime of an object that was not made with `new`.
    Token probe(5);
    EXPECT_TRUE(plain.contains(&probe));
    ASSERT_TRUE(plain.remove(&probe));
    EXPECT_TRUE(plain.contains(&probe)) << "one of the two fives is left";
    EXPECT_EQ(static_cast<Token*>(plain.first())->value, 1);
    // Both ones go, one per call, which leaves 3 in front.
    ASSERT_TRUE(plain.removeFirst());
    ASSERT_TRUE(plain.removeFirst());
    EXPECT_EQ(static_cast<Token*>(plain.first())->value, 3);
    Token missing(4);
    EXPECT_FALSE(plain.remove(&missing));
}

// Many keys through insert and remove keep the order and the bookkeeping right.
TEST_F(PeerSortedSet, ALargeSetStaysOrderedThroughRemovals) {
    IntegerMap map;
    std::vector<uint64_t> keys;
    // 2003 is prime, so the 2000 products give 2000 different keys in scattered order: 0, 1910,
    // 1817 and so on. Of 0 to 2002 only 93, 186 and 279 are missing.
    for (uint64_t i = 0; i < 2000; ++i) keys.push_back((i * 7919) % 2003);
    for (uint64_t key : keys) {
        Adopted<Token> token(new Token(int(key)));
        ASSERT_TRUE(map.set(key, token.get()));
    }
    EXPECT_EQ(map.count(), 2000u);
    EXPECT_GT(map.level(), 2) << "the nodes spread over levels";
    // This includes 186, which was not in the map; removing an absent key must leave the rest
    // intact.
    for (uint64_t key = 0; key < 2003; key += 2) map.remove(key);
    for (uint64_t key = 0; key < 2003; ++key) {
        RefCounted* value = map.get(key);
        // Being odd is not enough, since 93 and 279 were not inserted. That leaves 999 keys.
        const bool expected = key % 2 == 1 && std::find(keys.begin(), keys.end(), key) != keys.end();
        ASSERT_EQ(value != nullptr, expected) << key;
        if (value) {
            EXPECT_EQ(static_cast<Token*>(value)->value, int(key));
        }
    }
    std::vector<uint64_t> visited;
    // The lambda captures nothing so that it can be passed as a plain function; the vector travels
    // through the context pointer.
    map.forEach(
        [](uint64_t key, RefCounted*, void* context) {
            static_cast<std::vector<uint64_t>*>(context)->push_back(key);
            return true;
        },
        &visited);
    EXPECT_TRUE(std::is_sorted(visited.begin(), visited.end()));
    EXPECT_EQ(visited.size(), map.count());
    map.clear();
    EXPECT_EQ(map.level(), 0);
}

// Buffers ordered by hash: two of one hash and other bytes both stay, and a map set
// again under an equal key replaces its entry.
TEST_F(PeerSortedSet, BufferKeysOfOneHash) {
    const uint8_t first[] = {0xeb, 0x8b, 0xac, 0x35};
    const uint8_t second[] = {0x3d, 0x20, 0x3c, 0xe2};
    Adopted<DataBuffer> keyOne(new DataBuffer(first, 4));
    Adopted<DataBuffer> keyTwo(new DataBuffer(second, 4));
    // The rest of the test means something only if the two keys collide, so it stops here if they
    // do not.
    ASSERT_EQ(keyOne->hash(), keyTwo->hash());
    // Neither key is less than the other, as their hashes are equal. A lookup therefore has to
    // compare bytes among neighbours of one hash instead of taking the first.
    SortedMap map(lessByBufferHash, equalByBufferBytes);
    Adopted<Token> a(new Token(1)), b(new Token(2)), c(new Token(3));
    map.set(keyOne.get(), a.get());
    map.set(keyTwo.get(), b.get());
    EXPECT_EQ(map.count(), 2u);
    EXPECT_EQ(map.get(keyTwo.get()), b.get());
    map.set(keyOne.get(), c.get());
    EXPECT_EQ(map.count(), 2u);
    EXPECT_EQ(map.get(keyOne.get()), c.get());
    EXPECT_EQ(a->referenceCount(), 1) << "the replaced entry let go of its value";
}

TEST_F(PeerSortedSet, SafeVisitsMayChangeTheSet) {
    SortedSet set(lessByAddress, equalByAddress, retainCounted, releaseCounted);
    std::vector<Token*> tokens;
    for (int i = 0; i < 5; ++i) {
        tokens.push_back(new Token(i));
        set.insert(tokens.back());
    }
    struct Context {
        SortedSet* set;
        int visits = 0;
    } context{&set};
    // The visit runs over a copy that holds references of its own through the callbacks given
    // here. The first visit empties the set, and the other four elements are still reached.
    set.forEachSafe(
        [](void* element, void* self) {
            auto* visiting = static_cast<Context*>(self);
            ++visiting->visits;
            visiting->set->clear();
            return true;
        },
        &context, retainCounted, releaseCounted);
    EXPECT_EQ(context.visits, 5) << "the copy is visited whole";
    EXPECT_EQ(set.count(), 0u);
    for (Token* token : tokens) {
        // Only the reference from `new` is left, so both the set and the copy have let go of
        // theirs.
        EXPECT_EQ(token->referenceCount(), 1);
        release(token);
    }
}

// The ranges in the order the set visits them, as pairs whose bounds both belong to the range.
std::vector<std::pair<uint64_t, uint64_t>> rangesOf(const RangeSet& set) {
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    set.forEachRange(
        [](uint64_t low, uint64_t high, void* context) {
            static_cast<std::vector<std::pair<uint64_t, uint64_t>>*>(context)->push_back({low, high});
            return true;
        },
        &ranges);
    return ranges;
}

using Ranges = std::vector<std::pair<uint64_t, uint64_t>>;

TEST_F(PeerRangeSet, AddingMergesTouchingRanges) {
    struct Case {
        const char* what;
        Ranges added;
        Ranges expected;
    };
    for (const auto& [what, added, expected] : {
             // Bounds are inclusive, so 5 to 9 and 10 to 12 touch and become one range. In "one
             // over many" 11 stays uncovered, which keeps 12 to 14 apart. The cases at the top and
             // at zero cover the ends, where adding 1 to the high bound or taking 1 from the low
             // one would wrap around.
             Case{"adjacent", {{5, 9}, {10, 12}}, {{5, 12}}},
             {"the gap filled", {{1, 3}, {5, 6}, {4, 4}}, {{1, 6}}},
             {"apart, out of order", {{20, 25}, {1, 2}, {10, 12}}, {{1, 2}, {10, 12}, {20, 25}}},
             {"one over many", {{1, 2}, {5, 6}, {9, 9}, {12, 14}, {0, 10}}, {{0, 10}, {12, 14}}},
             {"inside", {{1, 10}, {3, 4}}, {{1, 10}}},
             {"reversed bounds ignored", {{5, 3}}, {}},
             {"the top of the line",
              {{UINT64_MAX, UINT64_MAX}, {UINT64_MAX - 1, UINT64_MAX - 1}},
              {{UINT64_MAX - 1, UINT64_MAX}}},
             {"zero", {{0, 0}, {1, 1}}, {{0, 1}}},
         }) {
        RangeSet set;
        for (auto [low, high] : added) set.addRange(low, high);
        EXPECT_EQ(rangesOf(set), expected) << what;
    }
}

TEST_F(PeerRangeSet, RemovingSplitsAndTrims) {
    struct Case {
        const char* what;
        Ranges removed;
        Ranges expected;
    };
    for (const auto& [what, removed, expected] : {
             // All cases start from 1 to 9 and 20 to 30. Removing 8 to 22 trims both: the first
             // now ends at 7 and the second begins at 23.
             Case{"the middle", {{4, 6}}, {{1, 3}, {7, 9}, {20, 30}}},
             {"the start", {{0, 2}}, {{3, 9}, {20, 30}}},
             {"across two", {{8, 22}}, {{1, 7}, {23, 30}}},
             {"all of one", {{1, 9}}, {{20, 30}}},
             {"nothing there", {{12, 15}}, {{1, 9}, {20, 30}}},
         }) {
        RangeSet set;
        set.addRange(1, 9);
        set.addRange(20, 30);
        for (auto [low, high] : removed) set.removeRange(low, high);
        EXPECT_EQ(rangesOf(set), expected) << what;
    }
}

TEST_F(PeerRangeSet, ComplementsIntersectionsAndCounts) {
    RangeSet empty, whole;
    whole.addComplementOf(empty);
    EXPECT_EQ(rangesOf(whole), (Ranges{{0, UINT64_MAX}}));
    // The whole line holds one value more than 64 bits can count, so the count stops at the
    // maximum instead of wrapping to 0.
    EXPECT_EQ(whole.valueCount(), UINT64_MAX);

    RangeSet a, b;
    a.addRange(1, 10);
    a.addRange(20, 30);
    b.addRange(5, 25);
    RangeSet complement;
    complement.addComplementOf(a);
    EXPECT_EQ(rangesOf(complement), (Ranges{{0, 0}, {11, 19}, {31, UINT64_MAX}}));
    a.intersectWith(b);
    EXPECT_EQ(rangesOf(a), (Ranges{{5, 10}, {20, 25}}));
    // Both ends count: 5 to 10 is six values and 20 to 25 is six more.
    EXPECT_EQ(a.valueCount(), 12u);
    EXPECT_TRUE(a.contains(22));
    EXPECT_FALSE(a.contains(15));
    EXPECT_EQ(a.lowest(), 5u);
    EXPECT_EQ(a.highest(), 25u);
    // The set is its own argument here, so the ranges being read are also the ones being removed.
    a.removeAll(a);
    EXPECT_TRUE(a.isEmpty());
}

// Start, end and count of each piece in list order. The list must hold only `CountedRange`
// elements, because the cast is unchecked.
std::vector<std::tuple<uint64_t, uint64_t, uint32_t>> countedOf(const HandleList& list) {
    std::vector<std::tuple<uint64_t, uint64_t, uint32_t>> out;
    for (int32_t handle = list.next(0); handle > 0; handle = list.next(handle)) {
        const auto* range = static_cast<const CountedRange*>(list.objectAt(handle));
        out.emplace_back(range->start, range->end, range->count);
    }
    return out;
}

using Counted = std::vector<std::tuple<uint64_t, uint64_t, uint32_t>>;

TEST_F(PeerRangeSet, CountedRangesSplitWhereTheyOverlap) {
    struct Case {
        const char* what;
        Ranges added;
        Counted expected;
    };
    for (const auto& [what, added, expected] : {
             // Each added range raises the count by one where it lies and splits pieces at its
             // ends. Adding 5 to 15 over 1 to 10 leaves 1 to 4 at one, raises 5 to 10 to two and
             // adds 11 to 15 at one. A range over a gap also fills the gap with pieces of count
             // one.
             Case{"overlap", {{1, 10}, {5, 15}}, {{1, 4, 1}, {5, 10, 2}, {11, 15, 1}}},
             {"inside", {{1, 10}, {3, 4}}, {{1, 2, 1}, {3, 4, 2}, {5, 10, 1}}},
             {"over a gap",
              {{1, 2}, {5, 6}, {0, 8}},
              {{0, 0, 1}, {1, 2, 2}, {3, 4, 1}, {5, 6, 2}, {7, 8, 1}}},
             {"before all", {{10, 12}, {1, 3}}, {{1, 3, 1}, {10, 12, 1}}},
             {"the same twice", {{4, 6}, {4, 6}}, {{4, 6, 2}}},
         }) {
        CountedRangeList list;
        for (auto [low, high] : added) list.addRange(low, high);
        EXPECT_EQ(countedOf(list.ranges()), expected) << what;
    }

    CountedRangeList list;
    list.addRange(1, 10);
    list.addRange(5, 15);
    RangeSet wanted;
    wanted.addRange(0, 6);
    wanted.addRange(14, 20);
    HandleList pieces(retainCounted, releaseCounted);
    // The wanted ranges are cut at the counted pieces, and parts that nothing covers come out with
    // count 0. In 0 to 6 that gives 0 at zero, 1 to 4 at one and 5 to 6 at two. Values 7 to 13 are
    // left out because they were not asked for.
    list.countRanges(wanted, pieces);
    EXPECT_EQ(countedOf(pieces), (Counted{{0, 0, 0}, {1, 4, 1}, {5, 6, 2}, {14, 15, 1}, {16, 20, 0}}));
}

TEST_F(PeerBitVector, BitsPastTheLengthStayZero) {
    BitVector bits(12);
    EXPECT_EQ(bits.byteLength(), 2u);
    for (uint64_t i = 0; i < 12; ++i) ASSERT_TRUE(bits.setBit(true, i));
    EXPECT_FALSE(bits.setBit(true, 12));
    // Bits fill each byte from its lowest bit up, so bits 8 to 11 are the low half of the second
    // byte.
    EXPECT_EQ(bits.bytes()[1], 0x0f);
    ASSERT_TRUE(bits.setBitLength(9));
    EXPECT_EQ(bits.bytes()[1], 0x01) << "shrinking clears bits 9 to 15";
    EXPECT_FALSE(bits.getBit(9));
    // Growing adds zero bits. Because shrinking cleared the old ones, bits 9 to 15 do not come
    // back as ones.
    ASSERT_TRUE(bits.setBitLength(24));
    EXPECT_EQ(bits.bytes()[2], 0);
    ASSERT_TRUE(bits.setBit(false, 0));
    EXPECT_FALSE(bits.getBit(0));
    EXPECT_TRUE(bits.getBit(8));
    const uint8_t bytes[] = {0xa5};
    BitVector from(bytes, 1);
    EXPECT_EQ(from.bitLength(), 8u);
    // 0xa5 is 10100101 in binary: bit 0 is set and bit 1 is clear.
    EXPECT_TRUE(from.getBit(0));
    EXPECT_FALSE(from.getBit(1));
    // A null source with a length other than zero is refused.
    EXPECT_FALSE(from.setBytes(nullptr, 2));
}

}  // namespace
}  // namespace net::p2p
