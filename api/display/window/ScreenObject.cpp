/*
 * Turns a platform screen record into values that script can read. setFromRecord builds two
 * Rectangle objects from the record's edges and stores them with the colour depth, and later reads
 * hand out those stored objects. The two rectangles are held by collected members, so the
 * destructor drops them and gcTrace reports them before passing on to the base class.
 */
#include "api/display/window/ScreenObject.h"

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "player/view/ScreenService.h"
#include "vm/core/AvmCore.h"

namespace Quenvar {

namespace {

// The differences are taken as 32-bit integers, wrapping as the platform's would.
ScriptObject* pixelRectangle(Toplevel* toplevel, const Zunder::SRECT& edges) {
    AvmCore* avm = toplevel->core();
    // Subtracting as unsigned keeps an overflow defined, where signed subtraction would not be.
    // Edges xmin = -100 and xmax = 1820 give width 1920.
    const auto width = int32_t(uint32_t(edges.xmax) - uint32_t(edges.xmin));
    const auto height = int32_t(uint32_t(edges.ymax) - uint32_t(edges.ymin));
    return constructBlockClass(toplevel, ClassBlock::Api, abcblock::Api::vantor_geom_Rectangle::classIndex,
                               {avm->doubleToAtom(edges.xmin), avm->doubleToAtom(edges.ymin),
                                avm->doubleToAtom(width), avm->doubleToAtom(height)});
}

}  // namespace

ScreenObject::ScreenObject(VTable* vtable, ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate) {}

ScreenObject::~ScreenObject() {
    m_bounds = nullptr;
    m_visibleBounds = nullptr;
}

bool ScreenObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_bounds);
    gc->traceObjectPointer(m_visibleBounds);
    return EventDispatcherObject::gcTrace(gc, cursor);
}

void ScreenObject::setFromRecord(const coreplayer::ScreenRecord& record) {
    m_bounds = pixelRectangle(toplevel(), record.bounds);
    m_visibleBounds = pixelRectangle(toplevel(), record.visibleBounds);
    m_colorDepth = record.colorDepth;
}

}  // namespace Quenvar
