/*
 * Passes construction and the script-facing update request straight to the base event.
 */
#include "api/events/TimerEventObject.h"

namespace Quenvar {

TimerEventObject::TimerEventObject(VTable* vtable, ScriptObject* delegate) : EventObject(vtable, delegate) {}

void TimerEventObject::updateAfterEvent() {
    requestUpdateAfterEvent();
}

}  // namespace Quenvar
