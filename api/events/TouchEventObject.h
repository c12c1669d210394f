#pragma once
// The native half of a TouchEvent: the event, the local point (pixels, stored and read
// unchanged), the intermediate samples and the tool-button bits, then the script slots
// of the touch point's identity, contact, related object, keys, time and intent.
//
// Samples are floats, three to a sample (x, y and a value carried through), in memory
// the event owns: `sampleFloatCount` floats are always set, so every float a read
// writes out was written before. Samples a script gives are stage pixels.
//
// The stage point of the local point exists only for an event whose target is an
// InteractiveObject (MouseEventObject.h); any other target, or none, gives (0, 0).

#include <cstdint>
#include <memory>

#include "ApiSlotStorage.h"
#include "api/events/EventObject.h"
#include "api/events/MouseEventObject.h"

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
    // Bit (index AND 31) of the tool-button bits.
    bool isToolButtonDown(int32_t index) const { return (uint32_t(m_toolButtonMask) >> (index & 31)) & 1u; }
    // TypeError 2007 naming "bytes" for a null buffer.
    uint32_t getSamples(ScriptObject* bytes, bool append);
    uint32_t privateGetSamples(ScriptObject* bytes) { return getSamples(bytes, false); }
    void setSamples(ScriptObject* bytes);

    // The script slots of the instance, where the block's native-class row places them.
    abcblock::Api::vantor_events_TouchEvent::instance::Slots m_slots;
    // gcTrace names m_slots.

private:
    double m_localX = 0;
    double m_localY = 0;
    std::unique_ptr<float[]> m_samples;
    uint32_t m_sampleFloatCount = 0;
    uint8_t m_toolButtonMask = 0;
};

}  // namespace Quenvar
