/*
 * Keeps the legacy operands in one root block obtained from the collector, which reserve replaces
 * with a larger one when room runs out; m_count separates the live slots from the undefined ones
 * above it.
 */
#include "player/ActionScriptStack.h"

#include <cstring>

#include "memory/GC.h"

namespace coreplayer {

ActionScriptStack::ActionScriptStack(Zunder::GC* gc) : m_gc(gc) { reserve(16); }

ActionScriptStack::~ActionScriptStack() {
    if (m_slots) m_gc->freeRCRoot(m_slots);
}

// The new block is filled before the old one goes, so no value is unpinned between.
void ActionScriptStack::reserve(uint32_t count) {
    if (uint64_t(m_count) + count <= m_capacity) return;
    uint64_t capacity = m_capacity ? m_capacity : 16;
    while (capacity < uint64_t(m_count) + count) capacity *= 2;
    auto* slots = static_cast<avm1::ScriptAtom*>(m_gc->allocRCRoot(size_t(capacity) * sizeof(avm1::ScriptAtom)));
    for (uint64_t i = 0; i < capacity; ++i) slots[i] = avm1::ScriptAtom::undefined();
    if (m_slots) {
        std::memcpy(slots, m_slots, m_count * sizeof(avm1::ScriptAtom));
        m_gc->freeRCRoot(m_slots);
    }
    m_slots = slots;
    m_capacity = uint32_t(capacity);
}

void ActionScriptStack::push(avm1::ScriptAtom value) {
    // This may replace m_slots, so it must run before the slot is indexed.
    reserve(1);
    m_slots[m_count++] = value;
}

avm1::ScriptAtom ActionScriptStack::pop() {
    if (m_count == 0) return avm1::ScriptAtom::undefined();
    const avm1::ScriptAtom value = m_slots[--m_count];
    // Left in place, the old value would go on keeping its object alive.
    m_slots[m_count] = avm1::ScriptAtom::undefined();
    return value;
}

}  // namespace coreplayer
