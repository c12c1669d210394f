/*
 * Script and engine code both get native EventObjects from this class object. Engine code first
 * asks of() for the class, which can be null, and then calls newPlainEvent() on the result.
 */
#include "api/events/EventClass.h"

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/events/EventObject.h"
#include "vm/core/Atom.h"
#include "vm/runtime/NativeInstance.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

EventClass::EventClass(VTable* classVTable) : ClassClosure(classVTable, &createNativeInstance<EventObject>) {
    createVanillaPrototype();
}

bool EventClass::gcTrace(Zunder::GC* gc, size_t cursor) {
    m_slots.gcTrace(gc);
    return ClassClosure::gcTrace(gc, cursor);
}

EventClass* EventClass::of(Toplevel* toplevel) {
    return static_cast<EventClass*>(apiClass(toplevel, abcblock::Api::vantor_events_Event::classIndex));
}

EventObject* EventClass::newPlainEvent(String* type) {
    // Element 0 is the receiver, which the count of 3 leaves out; the two false atoms are bubbles
    // and cancelable.
    Atom arguments[4] = {kNullObjectAtom, stringToAtom(type), kFalseAtom, kFalseAtom};
    return static_cast<EventObject*>(atomObject(construct(3, arguments)));
}

}  // namespace Quenvar
