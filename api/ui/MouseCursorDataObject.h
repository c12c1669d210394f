#pragma once
// The native half of a MouseCursorData: the hot spot (pixels), the frame rate, never
// below 0 once set (a NaN stays NaN), and the vector of the cursor's frames, kept as it
// was given.

#include "base/memory/GCMember.h"
#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

class MouseCursorDataObject : public ScriptObject {
public:
    MouseCursorDataObject(VTable* vtable, ScriptObject* delegate);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // ----- natives
    ScriptObject* get_data() { return m_data.get(); }
    void set_data(ScriptObject* data) { m_data = data; }
    // A new Point at the hot spot.
    ScriptObject* get_hotSpot();
    // TypeError 2007 naming "hotSpot" for null.
    void set_hotSpot(ScriptObject* point);
    double get_frameRate() { return m_frameRate; }
    void set_frameRate(double rate) { m_frameRate = rate < 0 ? 0 : rate; }

private:
    double m_hotSpotX = 0;
    double m_hotSpotY = 0;
    double m_frameRate = 0;
    Zunder::RCMember<ScriptObject> m_data;
    // gcTrace names m_data.
};

}  // namespace Quenvar
