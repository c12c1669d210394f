#pragma once
// The player's store of edge records: every REdge of every display object's render
// cache comes from here and goes back here when the cache is freed. Records are items
// of one fixed allocator over the page heap, so a freed record is reused by the next
// edge and a busy frame takes no new pages once the blocks are warm: up to kMostSpare
// records given back are kept (cleared as they are given out again) for the next
// edges rather than handed to the allocator, whose emptied blocks would go back to the
// page heap between one frame's freed cache and the next frame's new one. The allocator
// is bound to the process's page heap at the first edge, creating that heap when the
// process has none yet.

#include <cstddef>

#include "base/memory/FixedAlloc.h"
#include "render/soft/raster/REdge.h"

namespace coreplayer {

class EdgeAllocator {
public:
    EdgeAllocator() = default;
    EdgeAllocator(const EdgeAllocator&) = delete;
    EdgeAllocator& operator=(const EdgeAllocator&) = delete;

    // A cleared record; null when memory runs out.
    render::REdge* allocate();
    // Up to `wanted` spare records at once, in the order `allocate` would give them: each
    // is handed to `fill(edge, i)` (i from 0), which sets every field but the two links,
    // and put at the head of `chain`. How many; none when no record given back is spare.
    template <class Fill>
    size_t pushSpares(size_t wanted, render::REdge*& chain, Fill&& fill) {
        const size_t count = wanted < m_spareCount ? wanted : m_spareCount;
        render::REdge* spare = m_spare;
        render::REdge* head = chain;
        for (size_t i = 0; i < count; ++i) {
            render::REdge* edge = spare;
            spare = edge->next;
            edge->bucketNext = nullptr;
            fill(*edge, i);
            edge->next = head;
            head = edge;
        }
        m_spare = spare;
        m_spareCount -= count;
        chain = head;
        return count;
    }
    void free(render::REdge* edge);
    // Every record of the chain linked through `next`.
    void freeChain(render::REdge* head);

    static constexpr size_t kMostSpare = size_t(1) << 16;

private:
    bool keepsSpare(const render::REdge* edge, size_t spareCount) const;

    Zunder::FixedAlloc m_items;
    bool m_bound = false;
    // Records of this allocator given back, linked through `next`.
    render::REdge* m_spare = nullptr;
    size_t m_spareCount = 0;
};

}  // namespace coreplayer
