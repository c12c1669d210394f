#pragma once
// The class object of TouchEvent: a plain class object whose prototype is a new empty
// Object, holding the fifteen touch and proximity type constants in its script slots.

#include "ApiSlotStorage.h"
#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class TouchEventClass : public ClassClosure {
public:
    explicit TouchEventClass(VTable* classVTable);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // The script slots of the class object, where the block's native-class row places them.
    abcblock::Api::vantor_events_TouchEvent::statics::Slots m_slots;
    // gcTrace names m_slots.
};

}  // namespace Quenvar
