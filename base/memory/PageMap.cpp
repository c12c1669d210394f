/*
 * Records and looks up page kinds in leaves that are drawn from the page heap as ranges arrive.
 * setPages first has extend create each leaf its run needs, then writes the kinds, while
 * clearPages only rewrites existing leaves and allocates nothing. Both reach leaves through
 * findLeaf, which hides whether the map still has one leaf or a tree. A lookup outside the cached
 * region ends in kindOfUncached, which moves the cache to the region it found.
 */
#include "base/memory/PageMap.h"

#include <algorithm>
#include <new>

#include "base/memory/GCHeap.h"

namespace Zunder {

namespace {

// Map pages never fail: running out of memory here takes the heap's abort.
constexpr int kMapPageFlags = GCHeap::kExpand | GCHeap::kZero | GCHeap::kProfile | GCHeap::kNoOOMHandling;

void* allocMapPages(GCHeap* heap, size_t pages) {
    return heap->allocPages(0, pages, kMapPageFlags);
}

void freeMapPages(GCHeap* heap, void* pages) {
    heap->freePages(0, pages, true);
}

}  // namespace

// Four pages share a byte, so the other three kinds are masked and kept. For address 0x5000, page
// 5, the byte is 0x5000 >> 14 = 1 and the shift is (0x5000 >> 11) & 6 = 2, so bits 2-3 of byte 1
// change.
void PageMap::writeKind(uint8_t* leaf, uintptr_t address, PageKind kind) {
    const unsigned shift = leafShiftOf(address);
    uint8_t& byte = leaf[leafByteOf(address)];
    byte = uint8_t((byte & ~(3u << shift)) | (unsigned(kind) << shift));
}

void PageMap::setPages(GCHeap* heap, const void* address, size_t pages, PageKind kind) {
    const auto start = reinterpret_cast<uintptr_t>(address);
    // The range reaches one page past the last one.
    extend(heap, start, start + pages * kPageSize + kPageSize);
    // kNoRegion has its low 27 bits set and so equals no region base, which forces a leaf lookup
    // on the first page; later lookups happen only when the run crosses into another region.
    uintptr_t leafRegion = kNoRegion;
    uint8_t* leaf = nullptr;
    for (size_t i = 0; i < pages; ++i) {
        const uintptr_t page = start + i * kPageSize;
        if (regionBaseOf(page) != leafRegion) {
            leafRegion = regionBaseOf(page);
            leaf = findLeaf(reinterpret_cast<const void*>(page));
        }
        writeKind(leaf, page, kind);
    }
}

void PageMap::clearPages(const void* address, size_t pages) {
    const auto start = reinterpret_cast<uintptr_t>(address);
    uintptr_t leafRegion = kNoRegion;
    uint8_t* leaf = nullptr;
    for (size_t i = 0; i < pages; ++i) {
        const uintptr_t page = start + i * kPageSize;
        if (regionBaseOf(page) != leafRegion) {
            leafRegion = regionBaseOf(page);
            leaf = findLeaf(reinterpret_cast<const void*>(page));
        }
        if (leaf) writeKind(leaf, page, PageKind::kNone);
    }
}

void PageMap::extend(GCHeap* heap, uintptr_t start, uintptr_t end) {
    m_lowest = std::min(m_lowest, start);
    m_highestEnd = std::max(m_highestEnd, end);
    if (m_singleLeafMode) {
        const uintptr_t region = regionBaseOf(start);
        // `end` is exclusive, hence the - 1. As setPages adds a page, a run ending on a region's
        // last page already counts as two regions: one page at 0x7FFF000 gives end 0x8001000,
        // which lies in region 0x8000000.
        if (region == regionBaseOf(end - 1)) {
            if (!m_cachedLeaf) {
                m_cachedLeaf = static_cast<uint8_t*>(allocMapPages(heap, kLeafPages));
                m_cachedRegionBase = region;
                return;
            }
            if (region == m_cachedRegionBase) return;
        }
        leaveSingleLeafMode(heap);
    }
    addLeavesFor(heap, start, end);
}

void PageMap::leaveSingleLeafMode(GCHeap* heap) {
    m_singleLeafMode = false;
    // The old range lies inside the cached region, so its only leaf is the existing one.
    if (m_cachedLeaf) leafSlotFor(heap, m_cachedRegionBase) = m_cachedLeaf;
}

void PageMap::addLeavesFor(GCHeap* heap, uintptr_t start, uintptr_t end) {
    const uintptr_t lastRegion = regionBaseOf(end - 1);
    // The exit test compares for equality after the work, so the last region is included and the
    // address is never stepped past it, where it could wrap. Existing leaves are kept with the
    // kinds they hold.
    for (uintptr_t region = regionBaseOf(start);; region += kRegionSize) {
        uint8_t*& leaf = leafSlotFor(heap, region);
        if (!leaf) leaf = static_cast<uint8_t*>(allocMapPages(heap, kLeafPages));
        if (region == lastRegion) break;
    }
}

uint8_t*& PageMap::leafSlotFor(GCHeap* heap, uintptr_t regionBase) {
    static_assert(sizeof(Level2Table) == kPageSize && sizeof(Level3Table) == kPageSize,
                  "a table is one page");
    Level2Table*& level2 = m_roots[rootIndexOf(regionBase)];
    if (!level2) level2 = new (allocMapPages(heap, 1)) Level2Table();
    Level3Table*& level3 = level2->tables[level2IndexOf(regionBase)];
    if (!level3) level3 = new (allocMapPages(heap, 1)) Level3Table();
    return level3->leaves[level3IndexOf(regionBase)];
}

uint8_t* PageMap::treeLeafOf(uintptr_t address) const {
    const Level2Table* level2 = m_roots[rootIndexOf(address)];
    if (!level2) return nullptr;
    const Level3Table* level3 = level2->tables[level2IndexOf(address)];
    if (!level3) return nullptr;
    return level3->leaves[level3IndexOf(address)];
}

uint8_t* PageMap::findLeaf(const void* address) const {
    const auto value = reinterpret_cast<uintptr_t>(address);
    // Without a tree the one leaf is the cached region's.
    if (m_singleLeafMode) return regionBaseOf(value) == m_cachedRegionBase ? m_cachedLeaf : nullptr;
    return treeLeafOf(value);
}

PageKind PageMap::kindOfUncached(uintptr_t address) {
    uint8_t* leaf = findLeaf(reinterpret_cast<const void*>(address));
    // A miss leaves the cache alone, since kindOfInRange reads the cached leaf without a null
    // test.
    if (!leaf) return PageKind::kNone;
    m_cachedRegionBase = regionBaseOf(address);
    m_cachedLeaf = leaf;
    return kindIn(leaf, address);
}

void PageMap::destroy(GCHeap* heap) {
    if (m_singleLeafMode) {
        if (m_cachedLeaf) freeMapPages(heap, m_cachedLeaf);
    } else {
        for (Level2Table*& level2 : m_roots) {
            if (!level2) continue;
            for (Level3Table* level3 : level2->tables) {
                if (!level3) continue;
                // Leaves go before the table that lists them, because the loop still reads it. The
                // cached leaf needs no free of its own here: the tree holds it too.
                for (uint8_t* leaf : level3->leaves)
                    if (leaf) freeMapPages(heap, leaf);
                freeMapPages(heap, level3);
            }
            freeMapPages(heap, level2);
            level2 = nullptr;
        }
    }
    m_lowest = kNoRegion;
    m_highestEnd = 0;
    m_cachedRegionBase = kNoRegion;
    m_cachedLeaf = nullptr;
    m_singleLeafMode = true;
}

}  // namespace Zunder
