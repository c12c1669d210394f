#include "avm1/actions/ValueStack.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/memory/GC.h"

namespace coreplayer {

ValueStack::~ValueStack() {
    freeSlots();
}

int32_t ValueStack::reserve(int32_t n, Zunder::GC* gc) {
    assert(n >= 0);
    const int32_t base = m_used;
    makeRoom(n, gc);
    std::fill(m_slots + base, m_slots + base + n, kUndefinedAtom);
    m_used += n;
    return base;
}

void ValueStack::makeRoom(int32_t n, Zunder::GC* gc) {
    const size_t needed = size_t(m_used) + size_t(n);
    if (needed > m_capacity || (gc && !m_gc)) grow(std::max(needed, m_capacity * 2), gc);
}

// Blocks go back in the opposite order of their reservation, as the contexts that hold
// them are popped: the block at `base` is the top one.
void ValueStack::release(int32_t base, int32_t n) {
    if (m_used < n) return;
    assert(base == m_used - n && "the block given back is the top block");
    m_used -= n;
    std::fill(m_slots + m_used, m_slots + m_used + n, kUndefinedAtom);
}

// The new block is filled before the old one goes, so no value is unpinned between.
void ValueStack::grow(size_t capacity, Zunder::GC* gc) {
    capacity = std::max<size_t>(capacity, 16);
    auto* slots = static_cast<uint64_t*>(gc ? gc->allocRCRoot(capacity * sizeof(uint64_t))
                                            : std::malloc(capacity * sizeof(uint64_t)));
    if (!slots) throw std::bad_alloc();
    std::fill(slots, slots + capacity, kUndefinedAtom);
    if (m_slots) std::memcpy(slots, m_slots, size_t(m_used) * sizeof(uint64_t));
    freeSlots();
    m_slots = slots;
    m_capacity = capacity;
    m_gc = gc;
}

void ValueStack::freeSlots() {
    if (!m_slots) return;
    if (m_gc)
        m_gc->freeRCRoot(m_slots);
    else
        std::free(m_slots);
    m_slots = nullptr;
}

}  // namespace coreplayer
