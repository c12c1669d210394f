#pragma once
// The native halves of the gesture events: the event and its local point (pixels,
// stored and read unchanged), then the script slots of the phase and the keys; a
// press-and-tap adds the tap's local point, a transform the script slots of its scale,
// rotation, offset and velocity.
//
// A stage point exists only for an event whose target is an InteractiveObject
// (MouseEventObject.h); any other target, or none, gives (0, 0).

#include "ApiSlotStorage.h"
#include "api/events/EventObject.h"
#include "api/events/MouseEventObject.h"

namespace Quenvar {

class GestureEventObject : public EventObject {
public:
    GestureEventObject(VTable* vtable, ScriptObject* delegate);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // The stage point of a local point, (0, 0) unless the target is interactive.
    StagePoint stagePointOf(double localX, double localY);

    // ----- natives
    double get_localX() { return m_localX; }
    void set_localX(double localX) { m_localX = localX; }
    double get_localY() { return m_localY; }
    void set_localY(double localY) { m_localY = localY; }
    double getStageX() { return stagePointOf(m_localX, m_localY).x; }
    double getStageY() { return stagePointOf(m_localX, m_localY).y; }
    void updateAfterEvent() { requestUpdateAfterEvent(); }

    // The script slots of the instance, where the block's native-class row places them.
    abcblock::Api::vantor_events_GestureEvent::instance::Slots m_slots;
    // gcTrace names m_slots.

private:
    double m_localX = 0;
    double m_localY = 0;
};

class PressAndTapGestureEventObject : public GestureEventObject {
public:
    using GestureEventObject::GestureEventObject;

    // ----- natives
    double get_tapLocalX() { return m_tapLocalX; }
    void set_tapLocalX(double x) { m_tapLocalX = x; }
    double get_tapLocalY() { return m_tapLocalY; }
    void set_tapLocalY(double y) { m_tapLocalY = y; }
    double getTapStageX() { return stagePointOf(m_tapLocalX, m_tapLocalY).x; }
    double getTapStageY() { return stagePointOf(m_tapLocalX, m_tapLocalY).y; }

private:
    double m_tapLocalX = 0;
    double m_tapLocalY = 0;
};

class TransformGestureEventObject : public GestureEventObject {
public:
    using GestureEventObject::GestureEventObject;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    abcblock::Api::vantor_events_TransformGestureEvent::instance::Slots m_slots;
    // gcTrace names m_slots.
};

}  // namespace Quenvar
