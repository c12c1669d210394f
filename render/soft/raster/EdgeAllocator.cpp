#include "render/soft/raster/EdgeAllocator.h"

#include <new>

#include "base/memory/GCHeap.h"

namespace coreplayer {

using render::REdge;

REdge* EdgeAllocator::allocate() {
    if (REdge* spare = m_spare) {
        m_spare = spare->next;
        --m_spareCount;
        // The spares are read one link at a time, and a frame's worth of them has left the
        // cache: the next one is fetched while this one is filled.
        if (m_spare) __builtin_prefetch(m_spare, 1);
        *spare = REdge{};
        return spare;
    }
    if (!m_bound) {
        if (!Zunder::GCHeap::instance()) Zunder::GCHeap::init(Zunder::GCHeapConfig());
        m_items.init(sizeof(REdge), Zunder::GCHeap::instance());
        m_bound = true;
    }
    void* item = m_items.alloc(sizeof(REdge), Zunder::FixedAlloc::kCanFail);
    return item ? new (item) REdge{} : nullptr;
}

// A record of this allocator is kept while there is room; one of another allocator goes
// back to its own.
void EdgeAllocator::free(REdge* edge) {
    if (!edge) return;
    if (m_bound && m_spareCount < kMostSpare && Zunder::FixedAlloc::blockOf(edge)->alloc == &m_items) {
        edge->next = m_spare;
        m_spare = edge;
        ++m_spareCount;
        return;
    }
    Zunder::FixedAlloc::free(edge);
}

void EdgeAllocator::freeChain(REdge* head) {
    while (head) {
        REdge* next = head->next;
        free(head);
        head = next;
    }
}

}  // namespace coreplayer
