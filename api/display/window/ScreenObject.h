#pragma once
// The native half of a Screen: its bounds, visible bounds (script Rectangles in pixels)
// and colour depth, null and 0 until the class fills them from a platform record. Every
// read returns the same Rectangle object.

#include <cstdint>

#include "api/events/EventDispatcherObject.h"
#include "base/memory/GCMember.h"

namespace coreplayer {
struct ScreenRecord;
}

namespace Quenvar {

class ScreenObject : public EventDispatcherObject {
public:
    ScreenObject(VTable* vtable, ScriptObject* delegate);
    ~ScreenObject() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // ----- natives
    ScriptObject* get_bounds() const { return m_bounds.get(); }
    ScriptObject* get_visibleBounds() const { return m_visibleBounds.get(); }
    int32_t get_colorDepth() const { return m_colorDepth; }

    // Each rectangle is x = xmin, y = ymin, width = xmax - xmin, height = ymax - ymin.
    void setFromRecord(const coreplayer::ScreenRecord& record);

private:
    Zunder::RCMember<ScriptObject> m_bounds;
    Zunder::RCMember<ScriptObject> m_visibleBounds;
    int32_t m_colorDepth = 0;
    // gcTrace names m_bounds and m_visibleBounds.
};

}  // namespace Quenvar
