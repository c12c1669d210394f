/*
 * Maps an event's local point to stage pixels on every request and stores no result, so a changed
 * target or point shows in the next read. The point passes through whole twips, so sub-twip
 * fractions are lost. The mapping is a free function because touch events use it too.
 */
#include "api/events/MouseEventObject.h"

#include <cmath>
#include <cstdint>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/display/DisplayObject.h"
#include "base/geom/CoordinateUnits.h"
#include "display/node/SObject.h"
#include "player/core/CorePlayer.h"
#include "vm/abc/VTable.h"
#include "vm/core/AvmCore.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

// Local pixels as twips: times 20, truncated to 64 bits (NaN 0, saturating), of which the
// low 32 bits are kept.
int32_t localTwips(double pixels) {
    const double twips = coreplayer::pixelsToTwips(pixels);
    if (std::isnan(twips)) return 0;
    // As a double this constant is 2^63, so every value too large for int64_t stops here, before a
    // cast that would be undefined. The low half of INT64_MAX is all ones, giving -1; the lower
    // bound gives 0.
    if (twips >= 9223372036854775807.0) return int32_t(uint32_t(uint64_t(INT64_MAX)));
    if (twips <= -9223372036854775808.0) return int32_t(uint32_t(uint64_t(INT64_MIN)));
    // 150,000,000 pixels make 3,000,000,000 twips, which wrap to -1,294,967,296.
    return int32_t(uint32_t(uint64_t(int64_t(twips))));
}

}  // namespace

StagePoint displayObjectLocalToStage(ScriptObject* target, double localX, double localY) {
    auto* object = dynamic_cast<DisplayObject*>(target);
    coreplayer::SObject* node = object ? object->sobject() : nullptr;
    coreplayer::CorePlayer* owner = object ? object->player() : nullptr;
    if (!node || !owner) return {};
    Zunder::SPOINT point{localTwips(localX), localTwips(localY)};
    owner->localToGlobal(node, point, 0);
    return {coreplayer::twipsToPixels(point.x), coreplayer::twipsToPixels(point.y)};
}

MouseEventObject::MouseEventObject(VTable* vtable, ScriptObject* delegate) : EventObject(vtable, delegate) {}

bool MouseEventObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    m_slots.gcTrace(gc);
    return EventObject::gcTrace(gc, cursor);
}

StagePoint MouseEventObject::stagePoint() {
    ScriptObject* eventTarget = target();
    if (!eventTarget) return {};
    if (!isApiInstance(toplevel(), eventTarget, abcblock::Api::vantor_display_InteractiveObject::classIndex))
        return {};
    return displayObjectLocalToStage(eventTarget, m_localX, m_localY);
}

}  // namespace Quenvar
