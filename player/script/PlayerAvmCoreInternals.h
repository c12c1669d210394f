#pragma once
// What the player core's own files share: the exception frame its operations run their
// script work in (an error is reported once, with the toplevel and movie it belongs to,
// and goes no further), and the scope of the stage a frame broadcast or a construction
// names as its broadcast target.

#include "display/swf/ScriptPlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/ScriptThrow.h"

namespace coreplayer {

// The broadcast target, restored however the scope ends.
class BroadcastTargetScope {
public:
    BroadcastTargetScope(Quenvar::ScriptObject*& slot, Quenvar::ScriptObject* stage)
        : m_slot(slot), m_saved(slot) {
        m_slot = stage;
    }
    ~BroadcastTargetScope() { m_slot = m_saved; }
    BroadcastTargetScope(const BroadcastTargetScope&) = delete;
    BroadcastTargetScope& operator=(const BroadcastTargetScope&) = delete;

private:
    Quenvar::ScriptObject*& m_slot;
    Quenvar::ScriptObject* m_saved;
};

template <typename Operation>
bool PlayerAvmCore::reportingErrors(Quenvar::Toplevel* toplevel, ScriptPlayer* movie, Operation&& operation) {
    Quenvar::ExceptionFrame frame(this);
    frame.catchKind = Quenvar::ExceptionFrame::kCatchAllToo;
    try {
        operation();
        return true;
    } catch (const Quenvar::ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        reportUncaughtError(currentException, movie ? movie->securityContext : nullptr, toplevel, movie);
        return false;
    }
}

}  // namespace coreplayer
