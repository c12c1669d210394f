#include "DisplayScriptObject.h"

#include "ClipObjectReference.h"
#include "player/ScriptThread.h"

namespace avm1 {

DisplayScriptObject::DisplayScriptObject(coreplayer::ScriptThread* timeline, ScriptRuntime* player)
    : ScriptObject(player, kInitialCapacity), m_timeline(timeline) {}

DisplayScriptObject::~DisplayScriptObject() {
    detach(true);
    m_detached = 0;
}

// The timeline's reference goes last: dropping it may leave the object with no
// counted reference, and nothing here touches the object after that.
void DisplayScriptObject::detach(bool keep) {
    if (m_detached) return;
    m_detached = 1;
    coreplayer::ScriptThread* timeline = m_timeline;
    m_timeline = nullptr;
    if (!keep) release();
    if (timeline) timeline->clipObject.reset();
}

}  // namespace avm1
