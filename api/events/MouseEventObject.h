#pragma once
// The native half of a MouseEvent: the event, the local point and the movement since the
// previous pointer event (pixels, stored and read unchanged), then the script slots of
// the related object, the modifier and button flags, the wheel delta and the click count.
//
// The stage point of the local point exists only for an event whose target is an
// InteractiveObject: it is the local point mapped through the target's display-list node.
// Any other target, or none, gives the stage point (0, 0).

#include "ApiSlotStorage.h"
#include "api/events/EventObject.h"

namespace Quenvar {

// A point in stage coordinates, pixels.
struct StagePoint {
    double x = 0;
    double y = 0;
};

// The stage point of (`localX`, `localY`) in the coordinates of the display object
// `target`, through its node's matrices; (0, 0) for an object without a node.
StagePoint displayObjectLocalToStage(ScriptObject* target, double localX, double localY);

class MouseEventObject : public EventObject {
public:
    MouseEventObject(VTable* vtable, ScriptObject* delegate);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // The stage point of the local point, (0, 0) unless the target is interactive.
    StagePoint stagePoint();

    // ----- natives
    double get_localX() { return m_localX; }
    void set_localX(double localX) { m_localX = localX; }
    double get_localY() { return m_localY; }
    void set_localY(double localY) { m_localY = localY; }
    double get_movementX() { return m_movementX; }
    void set_movementX(double movementX) { m_movementX = movementX; }
    double get_movementY() { return m_movementY; }
    void set_movementY(double movementY) { m_movementY = movementY; }
    double getStageX() { return stagePoint().x; }
    double getStageY() { return stagePoint().y; }
    void updateAfterEvent() { requestUpdateAfterEvent(); }

    // The script slots of the instance, where the block's native-class row places them.
    abcblock::Api::vantor_events_MouseEvent::instance::Slots m_slots;
    // gcTrace names m_slots.

private:
    double m_localX = 0;
    double m_localY = 0;
    double m_movementX = 0;
    double m_movementY = 0;
};

}  // namespace Quenvar
