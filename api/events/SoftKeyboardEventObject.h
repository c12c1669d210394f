#pragma once
// The native half of a SoftKeyboardEvent: the event and the script slots of the object
// the on-screen keyboard relates to and of what raised it.

#include "ApiSlotStorage.h"
#include "api/events/EventObject.h"

namespace Quenvar {

class SoftKeyboardEventObject : public EventObject {
public:
    SoftKeyboardEventObject(VTable* vtable, ScriptObject* delegate);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // The script slots of the instance, where the block's native-class row places them.
    abcblock::Api::vantor_events_SoftKeyboardEvent::instance::Slots m_slots;
    // gcTrace names m_slots.
};

}  // namespace Quenvar
