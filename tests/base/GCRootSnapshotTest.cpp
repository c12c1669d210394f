#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "tests/base/GCTestSupport.h"

namespace Zunder {
namespace {

// A large conservative root is read in the slices, and the final scan takes only the
// words that differ from what the slices took. Whatever the program writes into the
// root between a slice's reading and the final scan must keep what it names, also when
// the word's value is the one a slice read: an object freed explicitly and made again
// at the same address, or a stale pointer to a free item that is handed out again.
class GCRootSnapshotTest : public GCSlicedMarkingTest {
protected:
    // Runs slices until every node is black: the slices have read the root words that
    // name them.
    void markUntilBlack(const std::vector<Node*>& nodes) {
        const auto allBlack = [&] {
            for (Node* node : nodes)
                if (!isBlack(GC::stateOf(node))) return false;
            return true;
        };
        for (int slice = 0; slice < 20000 && gc->isMarking() && !allBlack(); ++slice) gc->collectionWork();
        ASSERT_TRUE(gc->isMarking());
        ASSERT_TRUE(allBlack());
    }
};

struct Wide : Finalized {
    using Finalized::Finalized;
    uintptr_t padding[6] = {};
};

// What a test writes into the root after the slices read it.
enum class Write {
    kNewObject,            // a new object into a word that held zero
    kNewObjectPlusEight,   // the word after a new object's start
    kNewObjectTagged,      // a new object's address with tag bits
    kFreedAndMadeAgain,    // a marked object freed, and a new one at its address
    kStaleFreeItemReused,  // a word naming a free item, which is handed out again
};

struct Case {
    const char* name;
    size_t rootWords;
    size_t startOffset;  // bytes from an aligned buffer: the root's start need not be aligned
    Write write;
};

class GCRootSnapshotWrites : public GCRootSnapshotTest, public ::testing::WithParamInterface<Case> {};

TEST_P(GCRootSnapshotWrites, AnObjectNamedOnlyByAWordWrittenAfterTheSlicesReadItSurvives) {
    const Case& c = GetParam();
    EveryReadClock clock;
    ScopedClockSource scoped(clock);
    workOnlyWhenAsked();
    std::vector<uintptr_t> buffer(c.rootWords + 1);
    char* start = reinterpret_cast<char*>(buffer.data()) + c.startOffset;
    const size_t size = c.rootWords * sizeof(uintptr_t) - c.startOffset;
    auto* words = reinterpret_cast<uintptr_t*>(buffer.data());
    // The aligned word of the root the test writes, far from its first chunk.
    const size_t slot = c.rootWords - 5;

    std::vector<Node*> nodes;
    for (size_t i = 1; i < c.rootWords - 8; i += 97) {
        nodes.push_back(new (gc) Node);
        words[i] = reinterpret_cast<uintptr_t>(nodes.back());
    }
    Node* stale = nullptr;
    if (c.write == Write::kStaleFreeItemReused) {
        stale = new (gc) Node;
        words[slot] = reinterpret_cast<uintptr_t>(stale);
        gc->free(stale);  // before marking: the slices find a free item there
    }
    Node* freedWhileMarking = nullptr;
    if (c.write == Write::kFreedAndMadeAgain) {
        freedWhileMarking = new (gc) Node;
        words[slot] = reinterpret_cast<uintptr_t>(freedWhileMarking);
        nodes.push_back(freedWhileMarking);
    }
    GCRoot root(gc, start, size);

    gc->collectionWork();
    ASSERT_TRUE(gc->isMarking());
    markUntilBlack(nodes);

    int destroyed = 0;
    void* written = nullptr;
    switch (c.write) {
        case Write::kNewObject:
            written = new (gc) Wide(&destroyed);
            words[slot] = reinterpret_cast<uintptr_t>(written);
            break;
        case Write::kNewObjectPlusEight:
            written = new (gc) Wide(&destroyed);
            words[slot] = reinterpret_cast<uintptr_t>(written) + 8;
            break;
        case Write::kNewObjectTagged:
            written = new (gc) Wide(&destroyed);
            words[slot] = reinterpret_cast<uintptr_t>(written) | 2;
            break;
        case Write::kFreedAndMadeAgain:
            gc->free(freedWhileMarking);
            written = new (gc) Node;
            ASSERT_EQ(written, freedWhileMarking) << "the freed item is handed out again at once";
            break;
        case Write::kStaleFreeItemReused:
            written = new (gc) Node;
            ASSERT_EQ(written, stale) << "the free item is handed out again";
            break;
    }
    if (c.write == Write::kFreedAndMadeAgain || c.write == Write::kStaleFreeItemReused) {
        // The word holds the value the slices read; the object it names is new.
        ASSERT_EQ(words[slot], reinterpret_cast<uintptr_t>(written));
        static_cast<Node*>(written)->payload = 0x5eed;
    }
    ASSERT_FALSE(isBlack(GC::stateOf(written)));

    gc->collect(false, true);
    EXPECT_FALSE(isFreeItem(GC::stateOf(written))) << "the object the root names survived";
    EXPECT_EQ(destroyed, 0);
    if (c.write == Write::kFreedAndMadeAgain || c.write == Write::kStaleFreeItemReused) {
        EXPECT_EQ(static_cast<Node*>(written)->payload, 0x5eedu);
    }

    words[slot] = 0;
    gc->collect(false, true);
    gc->collect(false, true);
    if (c.write != Write::kFreedAndMadeAgain && c.write != Write::kStaleFreeItemReused) {
        EXPECT_EQ(destroyed, 1) << "with the word cleared the object dies";
    }
}

// Roots of 2 MB are read in the slices through their snapshot; a root of 256 KB is
// copied at the start of marking, and the final scan reads it whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, GCRootSnapshotWrites,
    ::testing::Values(Case{"NewObject", 256 * 1024, 0, Write::kNewObject},
                      Case{"NewObjectPlusEight", 256 * 1024, 0, Write::kNewObjectPlusEight},
                      Case{"NewObjectTagged", 256 * 1024, 0, Write::kNewObjectTagged},
                      Case{"NewObjectUnalignedRoot", 256 * 1024, 4, Write::kNewObject},
                      Case{"FreedAndMadeAgain", 256 * 1024, 0, Write::kFreedAndMadeAgain},
                      Case{"StaleFreeItemReused", 256 * 1024, 0, Write::kStaleFreeItemReused},
                      Case{"CopiedRootNewObject", 32 * 1024, 0, Write::kNewObject},
                      Case{"CopiedRootFreedAndMadeAgain", 32 * 1024, 0, Write::kFreedAndMadeAgain}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// A word naming no object's start or the word after it keeps nothing, written before
// the slices or after them.
TEST_F(GCRootSnapshotTest, AnInteriorWordKeepsNothingBeforeOrAfterTheSlicesReadIt) {
    EveryReadClock clock;
    ScopedClockSource scoped(clock);
    workOnlyWhenAsked();
    constexpr size_t kWords = 256 * 1024;
    std::vector<uintptr_t> words(kWords);
    int destroyed = 0;
    words[7] = reinterpret_cast<uintptr_t>(new (gc) Wide(&destroyed)) + 24;
    std::vector<Node*> nodes;
    for (size_t i = 100; i < kWords; i += 101) {
        nodes.push_back(new (gc) Node);
        words[i] = reinterpret_cast<uintptr_t>(nodes.back());
    }
    GCRoot root(gc, words.data(), kWords * sizeof(uintptr_t));
    gc->collectionWork();
    markUntilBlack(nodes);
    words[kWords - 3] = reinterpret_cast<uintptr_t>(new (gc) Wide(&destroyed)) + 24;
    gc->collect(false, true);
    gc->collect(false, true);
    EXPECT_EQ(destroyed, 2);
}

// A root replaced or let go while its snapshot is being filled leaves the final scan to
// read what the root is then: the old range is never read again (the address checker
// watches) and what the new range names survives.
TEST_F(GCRootSnapshotTest, ARootReplacedOrLetGoWhileMarkingIsReadAsItIsAtTheEnd) {
    EveryReadClock clock;
    ScopedClockSource scoped(clock);
    for (bool letGo : {false, true}) {
        SCOPED_TRACE(letGo);
        workOnlyWhenAsked();
        constexpr size_t kWords = 256 * 1024;
        auto* first = static_cast<uintptr_t*>(std::calloc(kWords, sizeof(uintptr_t)));
        std::vector<uintptr_t> second(kWords);
        auto root = std::make_unique<GCRoot>(gc, first, kWords * sizeof(uintptr_t));
        int destroyed = 0;
        first[kWords - 1] = reinterpret_cast<uintptr_t>(new (gc) Wide(&destroyed));
        gc->collectionWork();
        ASSERT_TRUE(gc->isMarking());
        std::free(first);
        auto* kept = new (gc) Wide(&destroyed);
        second[kWords / 2] = reinterpret_cast<uintptr_t>(kept);
        if (letGo) {
            root.reset();
            root = std::make_unique<GCRoot>(gc, second.data(), kWords * sizeof(uintptr_t));
        } else {
            root->set(second.data(), kWords * sizeof(uintptr_t));
        }
        gc->collect(false, true);
        gc->collect(false, true);
        EXPECT_EQ(destroyed, 1) << "only what the new range names survives";
        EXPECT_FALSE(isFreeItem(GC::stateOf(kept)));
        root.reset();
        gc->collect(false, true);
    }
}

// The program stores into a large root at every step while cycles run as allocation
// drives them, through the passes over the root near each cycle's end and its final
// scan; some steps free the slot's old object first, so that the new one often takes
// its address. After every cycle each slot still names its own object. The collector's
// own threshold, so that cycles end; the slots are the check, and the marking verifier,
// which would walk the quarter million objects at every slice, stays off.
class GCRootSnapshotCyclesTest : public GCSlicedMarkingTest {
protected:
    GCConfig collectorConfig() override {
        GCConfig config = GCSlicedMarkingTest::collectorConfig();
        config.collectionThreshold = GCConfig().collectionThreshold;
        config.verifyMarking = false;
        return config;
    }
};

TEST_F(GCRootSnapshotCyclesTest, EverySlotOfALargeRootKeepsItsObjectThroughCyclesOfStores) {
    EveryReadClock clock;
    ScopedClockSource scoped(clock);
    workOnlyWhenAsked();
    constexpr size_t kSlots = 256 * 1024;
    std::vector<Node*> slots(kSlots);
    GCRoot root(gc, slots.data(), kSlots * sizeof(Node*));
    const uint32_t sweepsAtStart = gc->sweepCount();
    uint32_t checkedAfter = sweepsAtStart;
    uint32_t random = 99;
    int broken = 0;
    for (int step = 0; step < 4'000'000 && gc->sweepCount() - sweepsAtStart < 6; ++step) {
        random = random * 1103515245 + 12345;
        const size_t slot = (random >> 8) % kSlots;
        if (Node* old = slots[slot]; old && random % 4 == 0) gc->free(old);
        auto* node = new (gc) Node;
        node->payload = slot + 1;
        slots[slot] = node;
        if (gc->sweepCount() == checkedAfter) continue;
        checkedAfter = gc->sweepCount();
        for (size_t i = 0; i < kSlots; ++i) {
            if (slots[i] && (isFreeItem(GC::stateOf(slots[i])) || slots[i]->payload != i + 1)) ++broken;
        }
    }
    EXPECT_GE(gc->sweepCount() - sweepsAtStart, 3u) << "cycles ran";
    EXPECT_EQ(broken, 0) << "a slot's object was freed while the root named it";
}

}  // namespace
}  // namespace Zunder
