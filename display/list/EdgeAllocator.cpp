/*
 * Reuses freed records before carving new ones from the newest block; the free list is threaded
 * through the records' own `next` field.
 */
#include "display/list/EdgeAllocator.h"

#include <new>

namespace coreplayer {

using render::REdge;

REdge* EdgeAllocator::allocate() {
    REdge* edge = m_freeList;
    if (edge) {
        m_freeList = edge->next;
    } else {
        // The count starts at 256, so the first call also lands here.
        if (m_usedInLastBlock == kEdgesPerBlock) {
            REdge* block = new (std::nothrow) REdge[kEdgesPerBlock];
            if (!block) return nullptr;
            m_blocks.emplace_back(block);
            m_usedInLastBlock = 0;
        }
        edge = &m_blocks.back()[m_usedInLastBlock++];
    }
    *edge = REdge{};
    return edge;
}

void EdgeAllocator::free(REdge* edge) {
    if (!edge) return;
    edge->next = m_freeList;
    m_freeList = edge;
}

void EdgeAllocator::freeChain(REdge* head) {
    while (head) {
        // Read first, because free() overwrites `next`.
        REdge* next = head->next;
        free(head);
        head = next;
    }
}

}  // namespace coreplayer
