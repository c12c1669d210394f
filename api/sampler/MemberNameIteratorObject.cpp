#include "api/sampler/MemberNameIteratorObject.h"

#include "base/memory/GC.h"
#include "vm/abc/Traits.h"
#include "vm/abc/TraitsBindings.h"
#include "vm/core/AtomObjectModel.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Multiname.h"
#include "vm/core/NameBindingTable.h"

namespace Quenvar {

bool MemberNameIteratorObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_bindings);
    return ScriptObject::gcTrace(gc, cursor);
}

void MemberNameIteratorObject::start(Traits* type) {
    m_bindings = type ? type->getTraitsBindings() : nullptr;
    m_index = 0;
    m_done = !m_bindings;
}

// m_index is the table's own iteration index of the current binding (its slot + 1).
bool MemberNameIteratorObject::advance() {
    while (!m_done) {
        NameBindingTable* names = m_bindings->names();
        const uint32_t next = names ? names->nextIndex(m_index) : 0;
        if (next != 0) {
            m_index = next;
            return true;
        }
        m_bindings = m_bindings->base();
        m_index = 0;
        m_done = !m_bindings;
    }
    return false;
}

int MemberNameIteratorObject::nextNameIndex(int index) {
    return advance() ? index + 1 : 0;
}

Atom MemberNameIteratorObject::nextName(int /*index*/) {
    m_done = true;
    m_bindings = nullptr;
    return kUndefinedAtom;
}

Atom MemberNameIteratorObject::nextValue(int /*index*/) {
    if (m_done || m_index == 0) return kUndefinedAtom;
    NameBindingTable* names = m_bindings->names();
    const Multiname name(names->namespaceAt(m_index), names->nameAt(m_index));
    return core()->objectModel->newQName(toplevel(), name);
}

}  // namespace Quenvar
