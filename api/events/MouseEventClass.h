#pragma once
// The class object of MouseEvent: a plain class object whose prototype is a new empty
// Object, holding the eighteen pointer-event type constants in its script slots.

#include "ApiSlotStorage.h"
#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class MouseEventClass : public ClassClosure {
public:
    explicit MouseEventClass(VTable* classVTable);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // The script slots of the class object, where the block's native-class row places them.
    abcblock::Api::vantor_events_MouseEvent::statics::Slots m_slots;
    // gcTrace names m_slots.
};

}  // namespace Quenvar
