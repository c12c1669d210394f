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
bool EdgeAllocator::keepsSpare(const REdge* edge, size_t spareCount) const {
    return m_bound && spareCount < kMostSpare && Zunder::FixedAlloc::blockOf(edge)->alloc == &m_items;
}

void EdgeAllocator::free(REdge* edge) {
    if (!edge) return;
    if (keepsSpare(edge, m_spareCount)) {
        edge->next = m_spare;
        m_spare = edge;
        ++m_spareCount;
        return;
    }
    Zunder::FixedAlloc::free(edge);
}

// As `free` of each record, with the spare list's head and count kept in locals while
// the chain is walked: the records' links are stores of the type of the head, which
// would otherwise be read back from memory after every record.
void EdgeAllocator::freeChain(REdge* head) {
    REdge* spare = m_spare;
    size_t spareCount = m_spareCount;
    while (head) {
        REdge* next = head->next;
        if (keepsSpare(head, spareCount)) {
            head->next = spare;
            spare = head;
            ++spareCount;
        } else {
            Zunder::FixedAlloc::free(head);
        }
        head = next;
    }
    m_spare = spare;
    m_spareCount = spareCount;
}

}  // namespace coreplayer
