#include "vm/runtime/SlotStorage.h"

#include "vm/core/AvmCore.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

AtomMember::~AtomMember() {
    AvmCore::atomWriteBarrierClear(&m_atom);
}

namespace SlotAccess {

void setAtom(ScriptObject* object, uint32_t offset, Atom value) {
    AvmCore::atomWriteBarrier(Zunder::GC::gcOf(object), object, &at<Atom>(object, offset), value);
}

void setObjectTypedAtom(ScriptObject* object, uint32_t offset, Atom value) {
    setAtom(object, offset, isUndefinedAtom(value) ? kNullObjectAtom : value);
}

void setCounted(ScriptObject* object, uint32_t offset, Zunder::RCObject* value) {
    Zunder::GC::writeBarrierRC(Zunder::GC::gcOf(object), object, &at<void*>(object, offset), value);
}

void setString(ScriptObject* object, uint32_t offset, String* value) {
    setCounted(object, offset, value);
}
void setNamespace(ScriptObject* object, uint32_t offset, Namespace* value) {
    setCounted(object, offset, value);
}
void setObject(ScriptObject* object, uint32_t offset, ScriptObject* value) {
    setCounted(object, offset, value);
}

}  // namespace SlotAccess

}  // namespace Quenvar
