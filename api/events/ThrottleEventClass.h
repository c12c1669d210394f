#pragma once
// The class object of ThrottleEvent: a plain class object whose prototype is a new empty
// Object, holding the event's type constant in its script slot.

#include "ApiSlotStorage.h"
#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class ThrottleEventClass : public ClassClosure {
public:
    explicit ThrottleEventClass(VTable* classVTable);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // The script slots of the class object, where the block's native-class row places them.
    abcblock::Api::vantor_events_ThrottleEvent::statics::Slots m_slots;
    // gcTrace names m_slots.
};

}  // namespace Quenvar
