/*
 * Holds one token's fields for scripts. The attributes are an atom that may refer to a collected
 * object, so set_attrs stores them through the write barrier and gcTrace reports them beside the
 * value.
 */
#include "api/xml/XMLTagObject.h"

#include "vm/core/AvmCore.h"
#include "vm/core/String.h"

namespace Quenvar {

XMLTagObject::XMLTagObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {
    set_attrs(kUndefinedAtom);
}

bool XMLTagObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_value);
    gc->traceAtom(m_attrs.get());
    return ScriptObject::gcTrace(gc, cursor);
}

void XMLTagObject::set_attrs(Atom value) {
    AvmCore::atomWriteBarrier(core()->gc, this, reinterpret_cast<Atom*>(&m_attrs), value);
}

}  // namespace Quenvar
