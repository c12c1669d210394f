#pragma once
// The player's legacy operand stack: a growable array of values with a count. Pushing
// stores at the count and raises it; popping lowers it and clears the vacated slot to
// undefined; popping an empty stack yields undefined.
//
// Its slots are a value stack's counting root block: while a value sits on the stack
// the object it names survives a reap, and the collector scans the slots at the end of
// a cycle.

#include <cstdint>

#include "avm1/actions/ValueStack.h"
#include "base/legacy/ScriptAtom.h"

namespace Zunder {
class GC;
}

namespace coreplayer {

class ActionScriptStack {
public:
    explicit ActionScriptStack(Zunder::GC* gc);
    ActionScriptStack(const ActionScriptStack&) = delete;
    ActionScriptStack& operator=(const ActionScriptStack&) = delete;

    // Room for `count` more values; the capacity doubles as needed.
    void reserve(uint32_t count);
    void push(avm1::ScriptAtom value);
    avm1::ScriptAtom pop();
    uint32_t count() const { return uint32_t(m_values.used()); }
    avm1::ScriptAtom top();

private:
    Zunder::GC* m_gc;
    ValueStack m_values;
};

}  // namespace coreplayer
