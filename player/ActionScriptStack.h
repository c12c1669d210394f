#pragma once
// The player's legacy operand stack: a growable array of values with a count. Pushing
// stores at the count and raises it; popping lowers it and clears the vacated slot to
// undefined; popping an empty stack yields undefined.
//
// Its slots are a counting root block: while a value sits on the stack the object it
// names survives a reap, and the collector scans the slots at the end of a cycle.

#include <cstdint>

#include "legacy/ScriptAtom.h"

namespace Zunder {
class GC;
}

namespace coreplayer {

class ActionScriptStack {
public:
    explicit ActionScriptStack(Zunder::GC* gc);
    ~ActionScriptStack();
    ActionScriptStack(const ActionScriptStack&) = delete;
    ActionScriptStack& operator=(const ActionScriptStack&) = delete;

    // Room for `count` more values; the capacity doubles as needed.
    void reserve(uint32_t count);
    void push(avm1::ScriptAtom value);
    avm1::ScriptAtom pop();
    uint32_t count() const { return m_count; }
    avm1::ScriptAtom top() const { return m_count ? m_slots[m_count - 1] : avm1::ScriptAtom::undefined(); }

private:
    Zunder::GC* m_gc;
    avm1::ScriptAtom* m_slots = nullptr;
    uint32_t m_count = 0;
    uint32_t m_capacity = 0;
};

}  // namespace coreplayer
