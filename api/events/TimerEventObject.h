#pragma once
// The native half of a TimerEvent: an event with no fields of its own. `updateAfterEvent`
// asks the player for a render after the event; every dispatch of the player clears the
// request when it returns and nothing else reads it, so the call shows nothing.

#include "api/events/EventObject.h"

namespace Quenvar {

class TimerEventObject : public EventObject {
public:
    TimerEventObject(VTable* vtable, ScriptObject* delegate);

    // ----- natives
    void updateAfterEvent();
};

}  // namespace Quenvar
