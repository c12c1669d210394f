#include "api/events/TimerEventObject.h"

#include "player/CorePlayer.h"
#include "player/PlayerAvmCore.h"

namespace Quenvar {

TimerEventObject::TimerEventObject(VTable* vtable, ScriptObject* delegate) : EventObject(vtable, delegate) {}

void TimerEventObject::updateAfterEvent() {
    if (auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core()))
        playerCore->player()->updateAfterEventRequested = true;
}

}  // namespace Quenvar
