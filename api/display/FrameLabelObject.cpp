/*
 * Reports a label's references to the collector and tells whether its owner's timeline stands on
 * it.
 */
#include "api/display/FrameLabelObject.h"

#include "display/node/SObject.h"
#include "display/swf/ScriptThread.h"

namespace Quenvar {

bool FrameLabelObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_owner);
    gc->traceObjectPointer(m_name);
    return EventDispatcherObject::gcTrace(gc, cursor);
}

bool FrameLabelObject::isAtOwnersCurrentFrame() const {
    coreplayer::SObject* node = owner();
    coreplayer::ScriptThread* thread = node && !node->destroyed ? node->timeline.get() : nullptr;
    const int64_t current = thread ? thread->currentFrame : 0;
    // Summed in 64 bits so that it cannot wrap: offset 10 and frame 3 match current frame 12.
    return int64_t(m_sceneOffset) + m_frame == current + 1;
}

}  // namespace Quenvar
