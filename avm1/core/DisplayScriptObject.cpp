#include "avm1/core/DisplayScriptObject.h"

#include "display/swf/ScriptThread.h"

namespace avm1 {

DisplayScriptObject::DisplayScriptObject(coreplayer::ScriptThread* timeline, ScriptRuntime* player)
    : ScriptObject(player, kInitialCapacity), m_timeline(timeline) {}

// The finalizer of a linked object runs in the sweep that frees its timeline too.
DisplayScriptObject::~DisplayScriptObject() {
    if (!m_detached && Zunder::GC::gcOf(this)->isSweeping()) m_timeline = nullptr;
    detach(true);
    m_detached = 0;
}

bool DisplayScriptObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_timeline);
    return ScriptObject::gcTrace(gc, cursor);
}

// The timeline's reference goes last: dropping it may leave the object with no
// counted reference, and nothing here touches the object after that.
void DisplayScriptObject::detach(bool keep) {
    if (m_detached) return;
    m_detached = 1;
    coreplayer::ScriptThread* timeline = m_timeline;
    m_timeline = nullptr;
    if (!keep) release();
    if (timeline) timeline->clipObject = nullptr;
}

}  // namespace avm1
