#include "render/soft/raster/EdgeAllocator.h"

#include <new>

#include "base/memory/GCHeap.h"

namespace coreplayer {

using render::REdge;

REdge* EdgeAllocator::allocate() {
    if (!m_bound) {
        if (!Zunder::GCHeap::instance()) Zunder::GCHeap::init(Zunder::GCHeapConfig());
        m_items.init(sizeof(REdge), Zunder::GCHeap::instance());
        m_bound = true;
    }
    void* item = m_items.alloc(sizeof(REdge), Zunder::FixedAlloc::kCanFail);
    return item ? new (item) REdge{} : nullptr;
}

void EdgeAllocator::free(REdge* edge) {
    if (edge) Zunder::FixedAlloc::free(edge);
}

void EdgeAllocator::freeChain(REdge* head) {
    while (head) {
        REdge* next = head->next;
        free(head);
        head = next;
    }
}

}  // namespace coreplayer
