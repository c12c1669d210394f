/*
 * Keeps blocks end to end, so the last one reserved must be released first.
 */
#include "display/list/ValueStack.h"

#include <algorithm>

namespace coreplayer {

int32_t ValueStack::reserve(int32_t n) {
    const int32_t base = m_used;
    // Growing may move the storage, so pointers from slot() don't outlive a reserve().
    if (size_t(base + n) > m_slots.size()) m_slots.resize(size_t(base + n), kUndefinedAtom);
    std::fill(m_slots.begin() + base, m_slots.begin() + base + n, kUndefinedAtom);
    m_used += n;
    return base;
}

void ValueStack::release(int32_t base, int32_t n) {
    if (m_used < n) return;
    m_used -= n;
    std::fill(m_slots.begin() + m_used, m_slots.begin() + m_used + n, kUndefinedAtom);
}

}  // namespace coreplayer
