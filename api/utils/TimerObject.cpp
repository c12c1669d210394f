/*
 * Takes a Timer through starting, ticking and stopping. Starting stores the closure, creates a
 * record and hands it to the player's registry; each firing of the record comes back through
 * fireTick, which runs the closure. Stopping, destruction and a refused registration unlink both
 * sides, so neither the Timer nor the record keeps pointing at the other.
 */
#include "api/utils/TimerObject.h"

#include "api/utils/TimerRecord.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerErrorId.h"
#include "vm/core/AvmCore.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

TimerObject::TimerObject(VTable* vtable, ScriptObject* delegate) : EventDispatcherObject(vtable, delegate) {}

// A Timer dies attached only when its record dies with it (the player going away).
TimerObject::~TimerObject() {
    if (coreplayer::TimerRecord* record = m_record) {
        record->owner = nullptr;
        record->cancelled = true;
    }
    m_record = nullptr;
    m_callback = nullptr;
}

bool TimerObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_record);
    gc->traceObjectPointer(m_callback);
    return EventDispatcherObject::gcTrace(gc, cursor);
}

// The record's movie is the movie whose code runs: no script reaches its caller's
// movie otherwise yet.
void TimerObject::_start(double delay, ScriptObject* closure) {
    if (isRunning()) return;
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    if (!playerCore) toplevel()->throwError(coreplayer::PlayerErrorId::NoActiveSecurityContext);
    coreplayer::CorePlayer& player = *playerCore->player();
    m_callback = closure;
    coreplayer::TimerRecord* record =
        coreplayer::TimerRecord::create(player, this, delay, player.currentMovie, m_securityContext);
    m_record = record;
    double id = 0;
    if (!player.intervalManager.addTimer(record, id)) {
        // The registry did not take the record, so it is deleted here; with its owner cleared
        // first, its destructor has no Timer to call back.
        m_record = nullptr;
        record->owner = nullptr;
        delete record;
    }
}

void TimerObject::_timerDispatch() {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    dispatchTimerEvent(core()->internStringLatin1("timer"), false, false);
    // Cleared after the listeners have run, so a request made during this dispatch does not stay
    // set.
    if (playerCore) playerCore->player()->updateAfterEventRequested = false;
}

void TimerObject::stop() {
    coreplayer::TimerRecord* record = m_record;
    if (!record) return;
    record->cancelled = true;
    record->owner = nullptr;
    m_record = nullptr;
}

void TimerObject::fireTick() {
    // Read once into a local, as the closure may stop and restart the Timer and so replace
    // m_callback during the call.
    ScriptObject* callback = m_callback;
    if (callback) callReportingErrors(callback);
}

void TimerObject::recordDeleted(const coreplayer::TimerRecord* deleted) {
    // Compared first, so the deletion of some other record cannot make a running Timer look
    // stopped.
    if (m_record.get() == deleted) m_record = nullptr;
}

}  // namespace Quenvar
