#pragma once
// A small bounded cache of collected items with random eviction. The cache keeps its
// items alive; owners that rebuild an item on demand hold only a weak reference to it,
// so an item dies once it has left the cache and nothing else holds it.
//
// The items form a singly linked list through their own link field, newest first;
// `count` is the length of that list and never exceeds `maximum` (0xFFFFFFFF stands
// for unlimited). An item is in at most one cache, and an item out of every cache has
// a null link. Lookups never touch the cache, so using an item costs nothing here.

#include <cstddef>
#include <cstdint>

#include "base/memory/GCMember.h"
#include "base/memory/GCObject.h"
#include "vm/core/RandomState.h"

namespace Quenvar {

// What a cache can hold. Derived classes call QCachedItem::gcTrace from theirs.
class QCachedItem : public Zunder::GCTraceableObject {
public:
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;
    QCachedItem* next() const { return m_next; }

private:
    friend class QCache;
    Zunder::GCMember<QCachedItem> m_next;
    // gcTrace names m_next.
};

class QCache : public Zunder::GCTraceableObject {
public:
    static constexpr uint32_t kUnlimited = 0xFFFFFFFF;

    // A maximum of 0 is unlimited.
    explicit QCache(uint32_t maximum);
    ~QCache() override;

    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // Puts the item at the head. A full cache first unlinks an item drawn at random and
    // returns it; otherwise null.
    QCachedItem* add(QCachedItem* item);
    // Empties the cache and sets the new maximum (0 is unlimited).
    void resize(uint32_t maximum);
    void flush();

    QCachedItem* first() const { return m_head; }
    uint32_t count() const { return m_count; }
    uint32_t maximum() const { return m_maximum; }

private:
    Zunder::GCMember<QCachedItem> m_head;
    uint32_t m_count = 0;
    uint32_t m_maximum;
    RandomState m_random;
    // gcTrace names m_head.
};

}  // namespace Quenvar
