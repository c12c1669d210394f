#include "api/events/EventClass.h"

#include "api/ApiClassLookup.h"
#include "api/events/EventObject.h"
#include "vm/core/Atom.h"
#include "vm/runtime/NativeInstance.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {
namespace {

// The toplevel finds its Event class under this key of its shared-object map.
const char kEventClassKey = 0;

}  // namespace

EventClass::EventClass(VTable* classVTable) : ClassClosure(classVTable, &createNativeInstance<EventObject>) {
    createVanillaPrototype();
    toplevel()->getOrAddSharedObject(&kEventClassKey, this);
}

bool EventClass::gcTrace(Zunder::GC* gc, size_t cursor) {
    m_slots.gcTrace(gc);
    return ClassClosure::gcTrace(gc, cursor);
}

EventClass* EventClass::of(Toplevel* toplevel) {
    if (ScriptObject* made = toplevel->getSharedObject(&kEventClassKey))
        return static_cast<EventClass*>(made);
    return static_cast<EventClass*>(findApiClass(toplevel, "vantor.events", "Event"));
}

EventObject* EventClass::newPlainEvent(String* type) {
    Atom arguments[4] = {kNullObjectAtom, stringToAtom(type), kFalseAtom, kFalseAtom};
    return static_cast<EventObject*>(atomObject(construct(3, arguments)));
}

}  // namespace Quenvar
