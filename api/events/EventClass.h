#pragma once
// The class object of Event: a plain class object whose prototype is a new empty
// Object. Engine code makes its plain events through it. Its 57 event-type constants
// live in its script slots, which its class initializer fills.

#include "ApiSlotStorage.h"
#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class EventObject;
class String;
class Toplevel;

class EventClass : public ClassClosure {
public:
    explicit EventClass(VTable* classVTable);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // The toplevel's Event class (its defining script runs first if need be), or null.
    static EventClass* of(Toplevel* toplevel);
    // A new Event of the type, neither bubbling nor cancelable, made through its
    // script constructor.
    EventObject* newPlainEvent(String* type);

    // The script slots of the class object, where the block's native-class row places them.
    abcblock::Api::vantor_events_Event::statics::Slots m_slots;
    // gcTrace names m_slots.
};

}  // namespace Quenvar
