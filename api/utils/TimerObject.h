#pragma once
// The native half of a Timer: it binds the timer to its player's interval-timer
// registry. A Timer `isRunning` exactly while `m_record` is set; the record is then in
// the registry, which keeps it, and through its `owner` this Timer, alive while no
// script refers to the Timer. Stopping cancels the record and drops both links at once,
// so a stopped Timer is left to the collector, and the registry deletes the record at
// its next sweep.
//
// Each firing calls `m_callback` (the script half's tick) inside an exception frame: what
// it throws is reported as an uncaught error of this Timer, and the Timer keeps running.

#include <cstdint>

#include "ApiSlotStorage.h"
#include "api/events/EventDispatcherObject.h"
#include "base/memory/GCMember.h"

namespace coreplayer {
class TimerRecord;
struct SecurityContext;
}  // namespace coreplayer

namespace Quenvar {

class TimerObject : public EventDispatcherObject {
public:
    TimerObject(VTable* vtable, ScriptObject* delegate);
    ~TimerObject() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    bool isRunning() const { return m_record.get() != nullptr; }

    // ----- natives
    bool get_running() { return isRunning(); }
    // Registers a repeating record of `delay` milliseconds that calls `closure`; does
    // nothing while one is registered. Error 2000 when no player runs this core.
    void _start(double delay, ScriptObject* closure);
    // Dispatches the TimerEvent "timer" on this Timer when someone listens.
    void _timerDispatch();
    void stop();

    // ----- what the record calls
    void fireTick();
    // The record is being deleted by the registry.
    void recordDeleted(const coreplayer::TimerRecord* deleted);

    // The script slots of the instance, where the block's native-class row places them;
    // they hold no collected pointer.
    abcblock::Api::vantor_utils_Timer::instance::Slots m_slots{};

private:
    // The context of the code that made the timer; no script context reaches the API's
    // natives yet, so it stays null.
    coreplayer::SecurityContext* m_securityContext = nullptr;
    Zunder::GCMember<coreplayer::TimerRecord> m_record;
    Zunder::RCMember<ScriptObject> m_callback;
    // gcTrace names m_record and m_callback.
};

}  // namespace Quenvar
