/*
 * Pairs a plain object pointer with a counted slot, filled on construction and cleared on
 * destruction.
 */
#include "ClipObjectReference.h"

#include "DisplayScriptObject.h"

namespace avm1 {

ClipObjectReference::ClipObjectReference(Zunder::GC* gc, DisplayScriptObject* object)
    : Zunder::GCRoot(gc, this, sizeof(*this), false, true), m_object(object) {
    m_slot.assign(object->atom());
}

ClipObjectReference::~ClipObjectReference() { m_slot.clear(); }

}  // namespace avm1
