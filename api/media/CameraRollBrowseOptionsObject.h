#pragma once
// The native half of a CameraRollBrowseOptions: the popover's content width and height
// (points) and the rectangle it points at, in whole pixels. A negative or NaN size, and
// an origin with a negative or NaN part (or none), are ArgumentError 2004.

#include "api/events/EventDispatcherObject.h"
#include "base/geom/SRECT.h"

namespace Quenvar {

class CameraRollBrowseOptionsObject : public EventDispatcherObject {
public:
    CameraRollBrowseOptionsObject(VTable* vtable, ScriptObject* delegate);

    const Zunder::SRECT& origin() const { return m_origin; }
    double width() const { return m_width; }
    double height() const { return m_height; }

    // ----- natives
    double get_width() { return m_width; }
    void set_width(double value);
    double get_height() { return m_height; }
    void set_height(double value);
    // A new Rectangle each time.
    ScriptObject* get_origin();
    void set_origin(ScriptObject* value);

private:
    double checkedSize(double value);

    double m_width = 0;
    double m_height = 0;
    Zunder::SRECT m_origin{};
};

}  // namespace Quenvar
