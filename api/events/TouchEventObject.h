#pragma once
// The native half of a TouchEvent: the event, the local point (pixels, stored and read
// unchanged), the intermediate samples and the tool-button bits, then the script slots
// of the touch point's identity, contact, related object, keys, time and intent.
//
// The samples and tool buttons are a TouchSamples (TouchSamples.h), which states what
// they hold: a script's samples are stage pixels, those the touch dispatch attaches
// from the platform's record are converted with the player's display list at the first
// read.
//
// The stage point of the local point exists only for an event whose target is an
// InteractiveObject (MouseEventObject.h); any other target, or none, gives (0, 0).

#include <cstdint>

#include "ApiSlotStorage.h"
#include "api/events/EventObject.h"
#include "api/events/MouseEventObject.h"
#include "api/events/TouchSamples.h"

namespace Quenvar {

class TouchEventObject : public EventObject {
public:
    TouchEventObject(VTable* vtable, ScriptObject* delegate);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // The stage point of the local point, (0, 0) unless the target is interactive.
    StagePoint stagePoint();

    // ----- natives
    double get_localX() { return m_localX; }
    void set_localX(double localX) { m_localX = localX; }
    double get_localY() { return m_localY; }
    void set_localY(double localY) { m_localY = localY; }
    double getStageX() { return stagePoint().x; }
    double getStageY() { return stagePoint().y; }
    void updateAfterEvent() { requestUpdateAfterEvent(); }
    bool isToolButtonDown(int32_t index) const { return m_samples.isToolButtonDown(index); }
    // TypeError 2007 naming "bytes" for a null buffer, or one that is no ByteArray.
    uint32_t getSamples(ScriptObject* bytes, bool append);
    uint32_t privateGetSamples(ScriptObject* bytes) { return getSamples(bytes, false); }
    void setSamples(ScriptObject* bytes);

    // Where the touch dispatch attaches the platform's samples and tool buttons.
    TouchSamples& samples() { return m_samples; }

    // The script slots of the instance, where the block's native-class row places them.
    abcblock::Api::vantor_events_TouchEvent::instance::Slots m_slots;
    // gcTrace names m_slots.

private:
    double m_localX = 0;
    double m_localY = 0;
    TouchSamples m_samples;
};

}  // namespace Quenvar
