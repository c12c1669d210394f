#include "base/memory/PageMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/memory/GCHeap.h"
#include "tests/base/HeapTestSupport.h"

namespace Zunder {
namespace {

// The fixture below takes the name of the suite.
using Map = ::Zunder::PageMap;

constexpr uintptr_t kRegionSize = uintptr_t(128) << 20;
// The map never touches the addresses it maps, so they need not be memory of this process.
constexpr uintptr_t kRegionA = 0x7f00'0000'0000;

const void* at(uintptr_t address) {
    return reinterpret_cast<const void*>(address);
}
uintptr_t page(uintptr_t regionBase, uintptr_t index) {
    return regionBase + index * kPageSize;
}

class PageMap : public HeapTest {
protected:
    void SetUp() override { heap = &initHeap(); }
    void TearDown() override {
        map.destroy(heap);
        HeapTest::TearDown();
    }

    void set(uintptr_t address, size_t pages, PageKind kind) { map.setPages(heap, at(address), pages, kind); }
    PageKind kindOf(uintptr_t address) { return map.kindOf(at(address)); }

    GCHeap* heap = nullptr;
    Map map;
};

TEST_F(PageMap, EachPageReadsBackTheKindWrittenForIt) {
    // Pages 4 to 11 share two leaf bytes, so a wrong shift or mask shows in a neighbour.
    set(page(kRegionA, 4), 1, PageKind::kSmallBlock);
    set(page(kRegionA, 5), 1, PageKind::kLargeFirst);
    set(page(kRegionA, 6), 4, PageKind::kLargeContinuation);
    set(page(kRegionA, 10), 1, PageKind::kSmallBlock);
    set(page(kRegionA, 32767), 1, PageKind::kLargeFirst);  // last page of the region

    struct Case {
        uintptr_t index;
        PageKind kind;
    };
    for (auto [index, kind] : {Case{3, PageKind::kNone},
                               {4, PageKind::kSmallBlock},
                               {5, PageKind::kLargeFirst},
                               {6, PageKind::kLargeContinuation},
                               {7, PageKind::kLargeContinuation},
                               {8, PageKind::kLargeContinuation},
                               {9, PageKind::kLargeContinuation},
                               {10, PageKind::kSmallBlock},
                               {11, PageKind::kNone},
                               {32767, PageKind::kLargeFirst}}) {
        EXPECT_EQ(kindOf(page(kRegionA, index)), kind) << "page " << index;
        EXPECT_EQ(kindOf(page(kRegionA, index) + kPageSize - 1), kind) << "last byte of page " << index;
    }
}

TEST_F(PageMap, RewritingAPageReplacesItsKind) {
    set(page(kRegionA, 8), 3, PageKind::kLargeFirst);
    set(page(kRegionA, 9), 1, PageKind::kSmallBlock);
    set(page(kRegionA, 8), 1, PageKind::kLargeContinuation);
    EXPECT_EQ(kindOf(page(kRegionA, 8)), PageKind::kLargeContinuation);
    EXPECT_EQ(kindOf(page(kRegionA, 9)), PageKind::kSmallBlock);
    EXPECT_EQ(kindOf(page(kRegionA, 10)), PageKind::kLargeFirst);
}

TEST_F(PageMap, RangeReachesOnePagePastTheHighestRun) {
    EXPECT_FALSE(map.inRange(at(kRegionA)));
    EXPECT_EQ(kindOf(kRegionA), PageKind::kNone);

    set(page(kRegionA, 100), 2, PageKind::kLargeFirst);
    set(page(kRegionA, 40), 1, PageKind::kSmallBlock);
    EXPECT_EQ(map.lowest(), page(kRegionA, 40));
    EXPECT_EQ(map.highestEnd(), page(kRegionA, 103));

    EXPECT_FALSE(map.inRange(at(map.lowest() - 1)));
    EXPECT_EQ(kindOf(map.lowest() - 1), PageKind::kNone);
    EXPECT_TRUE(map.inRange(at(map.lowest())));
    EXPECT_TRUE(map.inRange(at(map.highestEnd() - 1)));
    EXPECT_EQ(kindOf(map.highestEnd() - 1), PageKind::kNone);
    EXPECT_FALSE(map.inRange(at(map.highestEnd())));
    EXPECT_EQ(kindOf(map.highestEnd()), PageKind::kNone);
}

TEST_F(PageMap, OneRegionNeedsOnlyOneLeaf) {
    const uint64_t before = heap->usedPages();
    set(page(kRegionA, 0), 1, PageKind::kSmallBlock);
    set(page(kRegionA, 20000), 3, PageKind::kLargeFirst);
    set(page(kRegionA, 32766), 1, PageKind::kSmallBlock);  // its range ends at the region's end
    EXPECT_EQ(heap->usedPages() - before, 2u);
    EXPECT_EQ(map.findLeaf(at(page(kRegionA, 0))), map.findLeaf(at(page(kRegionA, 20000))));
    EXPECT_EQ(map.findLeaf(at(kRegionA + kRegionSize)), nullptr);
}

TEST_F(PageMap, SecondRegionConvertsToTheTreeAndBothRegionsStayReadable) {
    // Near or far from the first region: each second region needs tables at another level.
    struct Case {
        const char* name;
        uintptr_t regionB;
    };
    for (auto [name, regionB] :
         {Case{"next region", kRegionA + kRegionSize}, Case{"region below", kRegionA - 5 * kRegionSize},
          Case{"other level-3 table", kRegionA + (uintptr_t(3) << 36)},
          Case{"other root", 0x1000'0000'0000}}) {
        SCOPED_TRACE(name);
        set(page(kRegionA, 7), 1, PageKind::kSmallBlock);
        set(page(kRegionA, 8), 2, PageKind::kLargeFirst);
        uint8_t* leafA = map.findLeaf(at(kRegionA));
        ASSERT_NE(leafA, nullptr);

        set(page(regionB, 3), 1, PageKind::kLargeContinuation);

        EXPECT_EQ(map.findLeaf(at(page(kRegionA, 9))), leafA) << "the existing leaf moves into the tree";
        ASSERT_NE(map.findLeaf(at(regionB)), nullptr);
        EXPECT_NE(map.findLeaf(at(regionB)), leafA);
        // Alternate between the regions so each lookup replaces the cached one.
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(kindOf(page(kRegionA, 7)), PageKind::kSmallBlock);
            EXPECT_EQ(kindOf(page(regionB, 3)), PageKind::kLargeContinuation);
            EXPECT_EQ(kindOf(page(kRegionA, 8)), PageKind::kLargeFirst);
            EXPECT_EQ(kindOf(page(regionB, 2)), PageKind::kNone);
        }
        // Only the regions that hold pages get leaves, not those between them.
        const uintptr_t lower = std::min(kRegionA, regionB), upper = std::max(kRegionA, regionB);
        if (lower + kRegionSize != upper) {
            const uintptr_t between = lower + kRegionSize;
            EXPECT_TRUE(map.inRange(at(between)));
            EXPECT_EQ(map.findLeaf(at(between)), nullptr);
            EXPECT_EQ(kindOf(between), PageKind::kNone);
            EXPECT_EQ(kindOf(page(kRegionA, 8)), PageKind::kLargeFirst)
                << "a region without a leaf is not cached";
        }

        // Both regions keep taking pages in tree form.
        set(page(kRegionA, 500), 1, PageKind::kSmallBlock);
        set(page(regionB, 500), 1, PageKind::kLargeFirst);
        EXPECT_EQ(kindOf(page(kRegionA, 500)), PageKind::kSmallBlock);
        EXPECT_EQ(kindOf(page(regionB, 500)), PageKind::kLargeFirst);
        EXPECT_EQ(map.findLeaf(at(kRegionA)), leafA);
        map.destroy(heap);
    }
}

TEST_F(PageMap, LargeObjectAcrossARegionBoundaryIsReadInBothLeaves) {
    const uintptr_t regionB = kRegionA + kRegionSize;
    set(page(kRegionA, 32766), 1, PageKind::kLargeFirst);
    set(page(kRegionA, 32767), 2, PageKind::kLargeContinuation);
    EXPECT_EQ(kindOf(page(kRegionA, 32766)), PageKind::kLargeFirst);
    EXPECT_EQ(kindOf(page(kRegionA, 32767)), PageKind::kLargeContinuation);
    EXPECT_EQ(kindOf(page(regionB, 0)), PageKind::kLargeContinuation);
    EXPECT_EQ(kindOf(page(regionB, 1)), PageKind::kNone);
    EXPECT_NE(map.findLeaf(at(kRegionA)), map.findLeaf(at(regionB)));
}

TEST_F(PageMap, FirstRunAcrossARegionBoundaryStartsInTreeForm) {
    const uintptr_t regionB = kRegionA + kRegionSize;
    set(page(kRegionA, 32767), 2, PageKind::kSmallBlock);
    EXPECT_EQ(kindOf(page(kRegionA, 32767)), PageKind::kSmallBlock);
    EXPECT_EQ(kindOf(page(regionB, 0)), PageKind::kSmallBlock);
    ASSERT_NE(map.findLeaf(at(kRegionA)), nullptr);
    ASSERT_NE(map.findLeaf(at(regionB)), nullptr);
    EXPECT_NE(map.findLeaf(at(kRegionA)), map.findLeaf(at(regionB)));
}

TEST_F(PageMap, ClearingWritesKindNoneOnlyOnTheGivenPages) {
    set(page(kRegionA, 10), 6, PageKind::kLargeContinuation);
    map.clearPages(at(page(kRegionA, 11)), 3);
    EXPECT_EQ(kindOf(page(kRegionA, 10)), PageKind::kLargeContinuation);
    for (uintptr_t index = 11; index < 14; ++index) EXPECT_EQ(kindOf(page(kRegionA, index)), PageKind::kNone);
    EXPECT_EQ(kindOf(page(kRegionA, 14)), PageKind::kLargeContinuation);
    EXPECT_EQ(kindOf(page(kRegionA, 15)), PageKind::kLargeContinuation);
}

TEST_F(PageMap, ClearingPagesWithoutALeafDoesNothing) {
    const uintptr_t farRegion = kRegionA + 40 * kRegionSize;
    // Before any leaf, in single-leaf form, then in tree form.
    map.clearPages(at(kRegionA), 4);
    set(page(kRegionA, 1), 1, PageKind::kSmallBlock);
    const uint64_t usedInSingleLeafForm = heap->usedPages();
    map.clearPages(at(farRegion), 4);
    EXPECT_EQ(heap->usedPages(), usedInSingleLeafForm);
    EXPECT_EQ(kindOf(page(kRegionA, 1)), PageKind::kSmallBlock);

    set(page(kRegionA + kRegionSize, 1), 1, PageKind::kLargeFirst);
    const uint64_t usedInTreeForm = heap->usedPages();
    map.clearPages(at(farRegion), 4);
    map.clearPages(at(page(kRegionA + 2 * kRegionSize, 1)), 1);
    EXPECT_EQ(heap->usedPages(), usedInTreeForm);
    EXPECT_EQ(map.findLeaf(at(farRegion)), nullptr);
    EXPECT_EQ(kindOf(page(kRegionA, 1)), PageKind::kSmallBlock);
    EXPECT_EQ(kindOf(page(kRegionA + kRegionSize, 1)), PageKind::kLargeFirst);

    // A run whose head has no leaf is cleared where the leaf exists.
    set(page(kRegionA, 0), 1, PageKind::kLargeFirst);
    map.clearPages(at(page(kRegionA - kRegionSize, 32767)), 3);
    EXPECT_EQ(heap->usedPages(), usedInTreeForm);
    EXPECT_EQ(kindOf(page(kRegionA, 0)), PageKind::kNone);
    EXPECT_EQ(kindOf(page(kRegionA, 1)), PageKind::kNone);
}

TEST_F(PageMap, DestroyReturnsEveryPage) {
    struct Case {
        const char* name;
        std::vector<uintptr_t> addresses;
    };
    const uintptr_t otherRoot = 0x1000'0000'0000;
    for (const Case& c : {Case{"no page", {}}, Case{"single leaf", {page(kRegionA, 3), page(kRegionA, 900)}},
                          Case{"tree",
                               {page(kRegionA, 3), kRegionA + kRegionSize, kRegionA + (uintptr_t(1) << 36),
                                otherRoot, otherRoot + 7 * kRegionSize}}}) {
        const uint64_t before = heap->usedPages();
        for (uintptr_t address : c.addresses) set(address, 2, PageKind::kLargeFirst);
        map.destroy(heap);
        EXPECT_EQ(heap->usedPages(), before) << c.name;
        for (uintptr_t address : c.addresses) {
            EXPECT_EQ(kindOf(address), PageKind::kNone) << c.name;
            EXPECT_EQ(map.findLeaf(at(address)), nullptr) << c.name;
        }
        EXPECT_FALSE(map.inRange(at(page(kRegionA, 3)))) << c.name;
    }
}

}  // namespace
}  // namespace Zunder
