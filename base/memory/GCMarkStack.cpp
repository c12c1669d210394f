#include "base/memory/GCMarkStack.h"

#include <cstring>

#include "base/memory/GCHeap.h"

namespace Zunder {

void GCMarkStack::init() {
    if (!m_topSegment) pushSegment(true);
}

void GCMarkStack::destroy() {
    while (m_topSegment) {
        Segment* segment = m_topSegment;
        m_topSegment = segment->previous;
        freeSegment(segment);
    }
    if (m_spare) freeSegment(m_spare);
    m_spare = nullptr;
    m_base = m_top = m_limit = nullptr;
    m_itemsBelow = m_segments = 0;
}

// The spare segment kept by the last pop, else a fresh page; only the first segment
// must be had, later ones may fail without the out-of-memory handling.
GCMarkStack::Segment* GCMarkStack::newSegment(bool mustSucceed) {
    if (Segment* spare = m_spare) {
        m_spare = nullptr;
        return spare;
    }
    const int flags = mustSucceed ? GCHeap::kExpand | GCHeap::kZero | GCHeap::kProfile
                                  : GCHeap::kExpand | GCHeap::kZero | GCHeap::kProfile | GCHeap::kCanFail |
                                        GCHeap::kNoOOMHandling;
    return static_cast<Segment*>(GCHeap::instance()->allocPages(0, 1, flags));
}

void GCMarkStack::freeSegment(Segment* segment) {
    GCHeap::instance()->freePages(0, segment);
}

// A new top segment; the old top is remembered in it, so the pop can return there.
bool GCMarkStack::pushSegment(bool mustSucceed) {
    Segment* segment = newSegment(mustSucceed);
    if (!segment) return false;
    if (m_topSegment) m_itemsBelow += uint32_t(m_top - m_base);
    segment->savedTop = m_top;
    segment->previous = m_topSegment;
    m_topSegment = segment;
    m_base = m_top = segment->items;
    m_limit = segment->items + kItemsPerSegment;
    ++m_segments;
    return true;
}

// Drops the empty top segment, keeping one spare so that a stack that hovers at a
// segment's edge does not allocate on every push.
void GCMarkStack::popSegment() {
    Segment* segment = m_topSegment;
    Segment* below = segment->previous;
    m_topSegment = below;
    m_top = segment->savedTop;
    m_base = below->items;
    m_limit = below->items + kItemsPerSegment;
    m_itemsBelow -= uint32_t(m_top - m_base);
    --m_segments;
    if (m_spare)
        freeSegment(segment);
    else
        m_spare = segment;
}

// A group never straddles two segments: one that does not fit starts a new segment.
// Answers where the group lies, or null when no segment could be had.
uintptr_t* GCMarkStack::push(const uintptr_t* words, uint32_t count) {
    if (m_top + count > m_limit && !pushSegment(false)) return nullptr;
    uintptr_t* at = m_top;
    std::memcpy(at, words, count * sizeof(uintptr_t));
    m_top += count;
    return at;
}

uintptr_t GCMarkStack::popSlow() {
    while (m_top == m_base && m_topSegment && m_topSegment->previous) popSegment();
    return m_top > m_base ? *--m_top : 0;
}

// Moves the segment just below `other`'s top onto this stack whole, without copying.
// Empty segments on this stack's top go first: a stack drained to empty pops none of
// them, and every segment taken onto it would otherwise stay below the next one until
// the stack is cleared.
bool GCMarkStack::takeFullSegment(GCMarkStack& other) {
    // A segment below the top one is full up to where the next group did not fit.
    Segment* top = other.m_topSegment;
    if (!top || !top->previous) return false;
    while (m_top == m_base && m_topSegment && m_topSegment->previous) popSegment();
    Segment* taken = top->previous;
    const uint32_t items = uint32_t(top->savedTop - taken->items);
    top->previous = taken->previous;
    top->savedTop = taken->savedTop;
    other.m_itemsBelow -= items;
    --other.m_segments;

    if (m_topSegment) m_itemsBelow += uint32_t(m_top - m_base);
    taken->previous = m_topSegment;
    taken->savedTop = m_top;
    m_topSegment = taken;
    m_base = taken->items;
    m_top = taken->items + items;
    m_limit = taken->items + kItemsPerSegment;
    ++m_segments;
    return true;
}

// Moves `other`'s full segments whole and its top segment item by item; false when a
// push failed, with the rest left in `other`.
bool GCMarkStack::takeAll(GCMarkStack& other) {
    while (takeFullSegment(other)) {
    }
    while (other.m_top > other.m_base) {
        if (!push(other.m_top - 1, 1)) return false;
        --other.m_top;
    }
    return true;
}

void GCMarkStack::clear() {
    while (m_topSegment && m_topSegment->previous) popSegment();
    m_top = m_base;
    m_itemsBelow = 0;
}

}  // namespace Zunder
