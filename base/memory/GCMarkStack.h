#pragma once
// The collector's stack of work: one-page segments of 510 items each. An item is an
// untagged word (an object to trace) or belongs to a tagged group whose last word is
// (kind << 2) | 2. Items stay where they were pushed until popped, so the collector can
// keep the address of a pushed group and overwrite it with dead items to cancel it.
// The first segment must be had; a later one that cannot be had makes the push fail,
// and the collector records an overflow instead of losing work.

#include <cstddef>
#include <cstdint>

#include "base/memory/PageSize.h"

namespace Zunder {

class GCMarkStack {
public:
    static constexpr uint32_t kItemsPerSegment = 510;

    GCMarkStack() = default;
    ~GCMarkStack() { destroy(); }
    GCMarkStack(const GCMarkStack&) = delete;
    GCMarkStack& operator=(const GCMarkStack&) = delete;

    void init();
    void destroy();

    // Pushes `count` words as one group; answers where the first one lies, or null
    // when no segment could be had (nothing is pushed then).
    uintptr_t* push(const uintptr_t* words, uint32_t count);
    bool push(uintptr_t word) { return push(&word, 1) != nullptr; }
    uintptr_t pop() { return m_top > m_base ? *--m_top : popSlow(); }

    bool isEmpty() const { return m_top == m_base && m_itemsBelow == 0; }
    uint32_t count() const { return m_itemsBelow + uint32_t(m_top - m_base); }
    uint32_t segmentCount() const { return m_segments; }

    // Moves one full segment (not the top one) from `other` to this stack; false when
    // `other` has none.
    bool takeFullSegment(GCMarkStack& other);
    // Moves every item of `other` here; false when a segment could not be had, in which
    // case whatever could not be moved stays in `other`.
    bool takeAll(GCMarkStack& other);
    // Empties the stack, keeping one segment.
    void clear();

    void setDeadItem(uintptr_t dead) { m_deadItem = dead; }
    uintptr_t deadItem() const { return m_deadItem; }

private:
    struct Segment {
        uintptr_t* savedTop;  // the top of the segment below when this one was pushed
        Segment* previous;
        uintptr_t items[kItemsPerSegment];
    };
    static_assert(sizeof(Segment) == kPageSize);

    bool pushSegment(bool mustSucceed);
    void popSegment();
    uintptr_t popSlow();
    Segment* newSegment(bool mustSucceed);
    void freeSegment(Segment* segment);

    uintptr_t* m_base = nullptr;
    uintptr_t* m_top = nullptr;
    uintptr_t* m_limit = nullptr;
    Segment* m_topSegment = nullptr;
    Segment* m_spare = nullptr;
    uint32_t m_itemsBelow = 0;
    uint32_t m_segments = 0;
    uintptr_t m_deadItem = 0;
};

}  // namespace Zunder
