#include "api/events/EventObject.h"

#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

EventObject::EventObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}

bool EventObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_type);
    gc->traceObjectPointer(m_target);
    gc->traceObjectPointer(m_currentTarget);
    return ScriptObject::gcTrace(gc, cursor);
}

void EventObject::ctor(String* type, bool bubbles, bool cancelable) {
    if (!type) toplevel()->throwNullArgumentError("type");
    m_type = core()->internString(type);
    m_bubbles = bubbles;
    m_cancelable = cancelable;
}

Atom EventObject::get_target() {
    return m_target ? m_target->toAtom() : kNullObjectAtom;
}

Atom EventObject::get_currentTarget() {
    return m_currentTarget ? m_currentTarget->toAtom() : kNullObjectAtom;
}

void EventObject::requestUpdateAfterEvent() {
    if (auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core()))
        playerCore->player()->updateAfterEventRequested = true;
}

}  // namespace Quenvar
