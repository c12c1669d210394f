#pragma once
// The native half of a ThrottleEvent: an event whose state and target frame rate live
// in its script slots; the player makes and dispatches such events itself.

#include "ApiSlotStorage.h"
#include "api/events/EventObject.h"

namespace Quenvar {

class ThrottleEventObject : public EventObject {
public:
    ThrottleEventObject(VTable* vtable, ScriptObject* delegate);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // The script slots of the instance, where the block's native-class row places them.
    abcblock::Api::vantor_events_ThrottleEvent::instance::Slots m_slots{};
    // gcTrace names m_slots.
};

}  // namespace Quenvar
