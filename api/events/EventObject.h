#pragma once
// The native half of an Event. Its type is interned, so types compare by identity. A
// dispatch sets the target when it starts and the current target and phase as it goes
// from object to object; the target stays set afterwards, so an event is dispatched
// again only as its clone. The stop flags end a dispatch: `stopPropagation` after the
// listeners of the current object, `stopImmediatePropagation` after the listener that
// set it. `preventDefault` has an effect only on a cancelable event.

#include <cstdint>

#include "base/memory/GCMember.h"
#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

class String;

class EventObject : public ScriptObject {
public:
    enum Phase : uint32_t { kCapturing = 1, kAtTarget = 2, kBubbling = 3 };

    EventObject(VTable* vtable, ScriptObject* delegate);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    String* type() const { return m_type.get(); }
    ScriptObject* target() const { return m_target.get(); }
    void setTarget(ScriptObject* target) { m_target = target; }
    void setCurrentTarget(ScriptObject* currentTarget) { m_currentTarget = currentTarget; }
    void setEventPhase(Phase phase) { m_eventPhase = phase; }
    bool propagationStopped() const { return m_stopPropagation || m_stopImmediatePropagation; }
    bool immediatePropagationStopped() const { return m_stopImmediatePropagation; }
    // Asks the player that runs this event's core to render after the current event; a
    // core that is no player's has nothing to render.
    void requestUpdateAfterEvent();

    // ----- natives
    // A null type is TypeError 2007 naming "type".
    void ctor(String* type, bool bubbles, bool cancelable);
    String* get_type() { return m_type.get(); }
    bool get_bubbles() { return m_bubbles; }
    bool get_cancelable() { return m_cancelable; }
    Atom get_target();
    Atom get_currentTarget();
    uint32_t get_eventPhase() { return m_eventPhase; }
    void stopPropagation() { m_stopPropagation = true; }
    void stopImmediatePropagation() { m_stopImmediatePropagation = true; }
    void preventDefault() {
        if (m_cancelable) m_defaultPrevented = true;
    }
    bool isDefaultPrevented() { return m_defaultPrevented; }

private:
    Zunder::RCMember<String> m_type;
    Zunder::RCMember<ScriptObject> m_target;
    Zunder::RCMember<ScriptObject> m_currentTarget;
    // gcTrace names m_type, m_target and m_currentTarget.
    uint32_t m_eventPhase = kAtTarget;
    bool m_bubbles = false;
    bool m_cancelable = false;
    bool m_stopPropagation = false;
    bool m_stopImmediatePropagation = false;
    bool m_defaultPrevented = false;
};

}  // namespace Quenvar
