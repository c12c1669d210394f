#pragma once
// What getMemberNames returns: a walk over the bindings of one class description, this
// type's first and then each base's, yielding a QName of each binding's namespace and
// local name to value enumeration; name enumeration ends at once with undefined.

#include <cstdint>

#include "base/memory/GCMember.h"
#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

class TraitsBindings;

class MemberNameIteratorObject : public ScriptObject {
public:
    MemberNameIteratorObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    void start(Traits* type);

    int nextNameIndex(int index) override;
    Atom nextName(int index) override;
    Atom nextValue(int index) override;

private:
    // Moves on to the next binding, into the bases as each type's ends; false at the end.
    bool advance();

    // The type whose bindings are walked, and the position in them.
    Zunder::GCMember<TraitsBindings> m_bindings;
    uint32_t m_index = 0;
    bool m_done = false;
    // gcTrace names m_bindings.
};

}  // namespace Quenvar
