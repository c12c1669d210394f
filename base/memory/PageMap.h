#pragma once
// A collector's page map: for any address, whether its page (kPageSize bytes) belongs to the
// collector and of which kind it is. Conservative marking and the barriers ask it about
// arbitrary words, so a lookup must be cheap and must reject foreign values.
//
// Every page of a non-zero kind lies in [lowest, highestEnd); any address outside that
// range is not a collector address, and the range test answers it without touching
// the leaves. Inside the range a page without a leaf has kind kNone.
//
// A leaf holds 2 bits per page for one 128 MiB region (32,768 pages, 8192 bytes). While
// every mapped range stays in one region the map is in single-leaf mode: there is no
// tree, the cached region is that region and its leaf is the only leaf, and the whole
// range lies inside it. Once a range leaves that region the map keeps a tree for good:
// 8 roots (address bits 45-47) point to tables indexed by bits 36-44, whose entries
// point to tables indexed by bits 27-35, whose entries are the leaves.
//
// When the cached region base is not all ones, the cached leaf is the (non-null) leaf
// of that region, the same one the tree holds for it, so a lookup in the cached region
// is a compare and a byte load. Leaves and tables are only ever added, until destroy.
//
// The map is used by its collector's thread only.

#include <cstddef>
#include <cstdint>

#include "base/memory/PageSize.h"

namespace Zunder {

class GCHeap;

// Page kinds, 2 bits per page.
enum class PageKind : uint8_t { kNone = 0, kSmallBlock = 1, kLargeContinuation = 2, kLargeFirst = 3 };

class PageMap {
public:
    PageMap() = default;
    PageMap(const PageMap&) = delete;
    PageMap& operator=(const PageMap&) = delete;

    // Extends the range and the tree to cover the pages, then writes their kind.
    void setPages(GCHeap* heap, const void* address, size_t pages, PageKind kind);
    // Writes kind kNone for each page whose leaf exists; the others are skipped.
    void clearPages(const void* address, size_t pages);

    bool inRange(const void* address) const {
        const auto value = reinterpret_cast<uintptr_t>(address);
        return value >= m_lowest && value < m_highestEnd;
    }

    // The kind of the address's page; kNone outside the range or without a leaf.
    PageKind kindOf(const void* address) {
        if (!inRange(address)) return PageKind::kNone;
        return kindOfInRange(address);
    }
    // The kind of an address the caller has found inside the range.
    PageKind kindOfInRange(const void* address) {
        const auto value = reinterpret_cast<uintptr_t>(address);
        if (regionBaseOf(value) == m_cachedRegionBase) return kindIn(m_cachedLeaf, value);
        return kindOfUncached(value);
    }

    // The first page of the large object that covers the page of `address`, a page of
    // kind kLargeFirst or kLargeContinuation: the page its block header starts.
    void* firstPageOfLarge(const void* address) {
        uintptr_t page = pageStartOf(reinterpret_cast<uintptr_t>(address));
        while (kindOf(reinterpret_cast<void*>(page)) == PageKind::kLargeContinuation) page -= kPageSize;
        return reinterpret_cast<void*>(page);
    }

    // The leaf of the address's region, or null.
    uint8_t* findLeaf(const void* address) const;

    // Returns every leaf and table page to the page heap and empties the map.
    void destroy(GCHeap* heap);

    uintptr_t lowest() const { return m_lowest; }
    uintptr_t highestEnd() const { return m_highestEnd; }

private:
    static constexpr int kRegionShift = 27;
    static constexpr uintptr_t kRegionSize = uintptr_t(1) << kRegionShift;
    static constexpr size_t kTableEntries = 512;
    static constexpr size_t kLeafPages = 2;
    static constexpr uintptr_t kNoRegion = ~uintptr_t(0);

    struct Level3Table {
        uint8_t* leaves[kTableEntries];
    };
    struct Level2Table {
        Level3Table* tables[kTableEntries];
    };

    static uintptr_t regionBaseOf(uintptr_t address) { return address & ~(kRegionSize - 1); }
    static size_t rootIndexOf(uintptr_t address) { return (address >> 45) & 7; }
    static size_t level2IndexOf(uintptr_t address) { return (address >> 36) & 0x1FF; }
    static size_t level3IndexOf(uintptr_t address) { return (address >> 27) & 0x1FF; }
    static size_t leafByteOf(uintptr_t address) { return (address >> 14) & 0x1FFF; }
    static unsigned leafShiftOf(uintptr_t address) { return (address >> 11) & 6; }

    static PageKind kindIn(const uint8_t* leaf, uintptr_t address) {
        return PageKind((leaf[leafByteOf(address)] >> leafShiftOf(address)) & 3);
    }
    static void writeKind(uint8_t* leaf, uintptr_t address, PageKind kind);

    PageKind kindOfUncached(uintptr_t address);
    void extend(GCHeap* heap, uintptr_t start, uintptr_t end);
    void leaveSingleLeafMode(GCHeap* heap);
    void addLeavesFor(GCHeap* heap, uintptr_t start, uintptr_t end);
    uint8_t*& leafSlotFor(GCHeap* heap, uintptr_t regionBase);
    uint8_t* treeLeafOf(uintptr_t address) const;

    uintptr_t m_lowest = kNoRegion;
    uintptr_t m_highestEnd = 0;
    Level2Table* m_roots[8] = {};
    uintptr_t m_cachedRegionBase = kNoRegion;
    uint8_t* m_cachedLeaf = nullptr;
    bool m_singleLeafMode = true;
};

}  // namespace Zunder
