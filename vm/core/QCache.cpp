#include "vm/core/QCache.h"

#include "base/memory/GC.h"

namespace Quenvar {

bool QCachedItem::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    gc->traceObjectPointer(m_next);
    return false;
}

QCache::QCache(uint32_t maximum) : m_maximum(maximum == 0 ? kUnlimited : maximum) {
    m_random.seed();
}

// A cache finalized by a sweep leaves the links alone: items dying in the same sweep
// may already be gone, and a surviving item's link keeps its successor alive anyway.
QCache::~QCache() {
    Zunder::GC* gc = Zunder::GC::gcOf(this);
    if (gc->isSweeping() || gc->isDestroying()) return;
    flush();
}

bool QCache::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    gc->traceObjectPointer(m_head);
    return false;
}

QCachedItem* QCache::add(QCachedItem* item) {
    QCachedItem* evicted = nullptr;
    if (m_count >= m_maximum) {
        uint32_t position = uint32_t(m_random.nextBelow(int32_t(m_count)));
        if (position == 0) {
            evicted = m_head;
            m_head = evicted->m_next.get();
        } else {
            QCachedItem* before = m_head;
            while (--position > 0) before = before->m_next;
            evicted = before->m_next;
            before->m_next = evicted->m_next.get();
        }
        evicted->m_next = nullptr;
        --m_count;
    }
    item->m_next = m_head.get();
    m_head = item;
    ++m_count;
    return evicted;
}

void QCache::flush() {
    // Unlinking every item keeps the rule that an item out of the cache has no link,
    // so a discarded item never keeps the rest of the old list alive.
    QCachedItem* item = m_head;
    m_head = nullptr;
    while (item) {
        QCachedItem* next = item->m_next;
        item->m_next = nullptr;
        item = next;
    }
    m_count = 0;
}

void QCache::resize(uint32_t maximum) {
    flush();
    m_maximum = maximum == 0 ? kUnlimited : maximum;
}

}  // namespace Quenvar
