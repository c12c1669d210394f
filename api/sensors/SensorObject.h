#pragma once
// The native base of the sensor classes (Accelerometer; the family of one process-wide
// event source per sensor). The first listener of any type registers the object with
// its sensor's source; while it has "update" listeners a poll timer of its own looks at
// the source's newest sample at the requested interval and dispatches one "update" per
// new sample, its time rebased on the player's clock at the object's first dispatch.
// With neither "status" nor "update" listeners left the object leaves the source, and
// it leaves it when collected.

#include <cstdint>

#include "api/events/EventDispatcherObject.h"
#include "base/memory/GCMember.h"
#include "player/globals/IntervalTimer.h"

namespace coreplayer {
class CorePlayer;
class SensorEventSource;
struct SensorEventInfo;
}  // namespace coreplayer

namespace Quenvar {

class SensorObject;

// The poll timer: repeating at the object's requested interval; holds the object.
class SensorPollTimer final : public coreplayer::IntervalTimer {
public:
    static SensorPollTimer* create(coreplayer::CorePlayer& player, SensorObject* object, double interval,
                                   coreplayer::ScriptPlayer* movie,
                                   coreplayer::SecurityContext* securityContext);
    ~SensorPollTimer() override;

    void fire() override;
    bool gcTrace(Zunder::GC* gc, size_t /*cursor*/) override {
        gc->traceObjectPointer(object);
        return false;
    }

    Zunder::RCMember<SensorObject> object;
    // gcTrace names object.
    double timerId = 0;

private:
    static constexpr uint32_t kAllocFlags =
        Zunder::kGCZero | Zunder::kGCContainsPointers | Zunder::kGCFinalize | Zunder::kGCExactlyTraced;

    SensorPollTimer(coreplayer::CorePlayer& player, SensorObject* object, double interval,
                    coreplayer::ScriptPlayer* movie, coreplayer::SecurityContext* securityContext);
};

class SensorObject : public EventDispatcherObject {
public:
    // The interval a new object asks for, in milliseconds.
    static constexpr double kDefaultInterval = 100;

    SensorObject(VTable* vtable, ScriptObject* delegate);
    ~SensorObject() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // SecurityError 3205 unless the running code is application or runtime content.
    static void checkCallerSandbox(Toplevel* toplevel);

    double requestedInterval() const { return m_requestedInterval; }
    // One firing of the poll timer.
    void poll();
    void pollTimerDeleted() { m_pollTimer = nullptr; }

    // ----- natives
    bool get_muted();
    void setRequestedUpdateInterval(double interval);

protected:
    void listenerAdded(String* type) override;
    void listenerRemoved(String* type) override;
    virtual void dispatchUpdate(coreplayer::SensorEventInfo& record) = 0;
    virtual coreplayer::SensorEventSource* getSource() = 0;

    coreplayer::CorePlayer* player();

private:
    void startPollTimer();
    void stopPollTimer();

    // Not collected: the process's, and left before the object goes.
    coreplayer::SensorEventSource* m_source = nullptr;
    Zunder::GCMember<SensorPollTimer> m_pollTimer;
    // gcTrace names m_pollTimer.
    double m_timeBase = 0;
    double m_requestedInterval = kDefaultInterval;
    double m_firstSampleTime = 0;
    double m_lastSampleTime = 0;
    uint32_t m_statusListeners = 0;
    uint32_t m_updateListeners = 0;
    bool m_firstDispatch = true;
};

}  // namespace Quenvar
