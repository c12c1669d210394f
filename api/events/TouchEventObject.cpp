/*
 * Connects a touch event to its samples and to the stage. Stage coordinates are worked out from
 * the current target and local point on each read, with the mapping that mouse events use. Sample
 * calls are narrowed from script objects to byte arrays here, then handed to the event's
 * TouchSamples.
 */
#include "api/events/TouchEventObject.h"

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

TouchEventObject::TouchEventObject(VTable* vtable, ScriptObject* delegate) : EventObject(vtable, delegate) {}

bool TouchEventObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    m_slots.gcTrace(gc);
    return EventObject::gcTrace(gc, cursor);
}

StagePoint TouchEventObject::stagePoint() {
    ScriptObject* eventTarget = target();
    if (!eventTarget) return {};
    if (!isApiInstance(toplevel(), eventTarget, abcblock::Api::vantor_display_InteractiveObject::classIndex))
        return {};
    return displayObjectLocalToStage(eventTarget, m_localX, m_localY);
}

// Platform samples are converted with the player of this event's core; a core that is
// no player's converts nothing.
uint32_t TouchEventObject::getSamples(ScriptObject* bytes, bool append) {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    return m_samples.getSamples(toplevel(), dynamic_cast<ByteArrayObject*>(bytes), append,
                                playerCore ? playerCore->player() : nullptr);
}

void TouchEventObject::setSamples(ScriptObject* bytes) {
    // An object that is no ByteArray becomes null in the cast, so it meets the same argument error
    // as a null one.
    m_samples.setSamples(toplevel(), dynamic_cast<ByteArrayObject*>(bytes));
}

}  // namespace Quenvar
