/*
 * Keeps a last-in, first-out stack of script values in a ValueStack, handing the collector to the
 * calls that make room.
 */
#include "player/core/ActionScriptStack.h"

namespace coreplayer {

ActionScriptStack::ActionScriptStack(Zunder::GC* gc) : m_gc(gc) {
    reserve(16);
}

void ActionScriptStack::reserve(uint32_t count) {
    m_values.makeRoom(int32_t(count), m_gc);
}

void ActionScriptStack::push(avm1::ScriptAtom value) {
    const int32_t slot = m_values.reserve(1, m_gc);
    *m_values.slot(slot) = value.word;
}

avm1::ScriptAtom ActionScriptStack::pop() {
    // The value is read before its slot is released; an empty stack has no slot to release.
    const avm1::ScriptAtom value = top();
    if (m_values.used()) m_values.release(m_values.used() - 1, 1);
    return value;
}

avm1::ScriptAtom ActionScriptStack::top() {
    const int32_t used = m_values.used();
    return used ? avm1::ScriptAtom{*m_values.slot(used - 1)} : avm1::ScriptAtom::undefined();
}

}  // namespace coreplayer
