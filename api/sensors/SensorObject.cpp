/*
 * Connects a script sensor object to the shared source of its sensor. The first listener registers
 * the object, and the first "update" listener starts a timer that polls the source's single
 * record; a newer sample goes to the subclass's dispatchUpdate. Since the record is shared, each
 * object keeps its own last sample time and time base. Object and timer point at each other, so
 * both links are cut when they part.
 */
#include "api/sensors/SensorObject.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "api/events/CreationContextScope.h"
#include "api/sensors/SensorEventSource.h"
#include "avm1/actions/ActionList.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/String.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

// The platform's smallest sensor interval, in milliseconds.
constexpr double kMinimumSensorInterval = 15;

bool isType(String* type, const char* name) {
    return type && type->equalsLatin1(name);
}

}  // namespace

// ----- the poll timer

SensorPollTimer* SensorPollTimer::create(coreplayer::CorePlayer& player, SensorObject* object,
                                         double interval, coreplayer::ScriptPlayer* movie,
                                         coreplayer::SecurityContext* securityContext) {
    void* memory = player.heap()->alloc(sizeof(SensorPollTimer), kAllocFlags);
    return ::new (memory) SensorPollTimer(player, object, interval, movie, securityContext);
}

SensorPollTimer::SensorPollTimer(coreplayer::CorePlayer& player, SensorObject* object, double interval,
                                 coreplayer::ScriptPlayer* movie,
                                 coreplayer::SecurityContext* securityContext)
    : IntervalTimer(true, &player, movie, securityContext, interval), object(object) {}

SensorPollTimer::~SensorPollTimer() {
    if (SensorObject* owner = object) owner->pollTimerDeleted();
    object = nullptr;
}

void SensorPollTimer::fire() {
    if (SensorObject* owner = object) owner->poll();
}

// ----- the object

SensorObject::SensorObject(VTable* vtable, ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate) {}

SensorObject::~SensorObject() {
    // The timer goes first so it cannot poll a dying object; the source must then drop its plain
    // pointer to this one.
    stopPollTimer();
    if (coreplayer::SensorEventSource* source = m_source) {
        m_source = nullptr;
        source->removeListener(this);
    }
}

bool SensorObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_pollTimer);
    return EventDispatcherObject::gcTrace(gc, cursor);
}

void SensorObject::checkCallerSandbox(Toplevel* toplevel) {
    using coreplayer::SecurityContext;
    auto* playerToplevel = dynamic_cast<coreplayer::PlayerToplevel*>(toplevel);
    if (!playerToplevel) return;
    SecurityContext* caller = playerToplevel->getCallerSecurityContext();
    if (!caller || (caller->sandboxType != SecurityContext::kApplication &&
                    caller->sandboxType != SecurityContext::kRuntime))
        playerToplevel->throwSecurityError(coreplayer::PlayerErrorId::ApplicationFeatureOnly);
}

coreplayer::CorePlayer* SensorObject::player() {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    return playerCore ? playerCore->player() : nullptr;
}

// An object registers once, whatever the type of its first listener.
void SensorObject::listenerAdded(String* type) {
    // Taken before the count goes up, since afterwards the first listener looks like any other.
    const bool firstUpdate = isType(type, "update") && m_updateListeners == 0;
    if (!m_source) {
        if (coreplayer::SensorEventSource* source = getSource()) {
            source->addListener(this, type);
            m_source = source;
        }
    }
    if (isType(type, "status")) ++m_statusListeners;
    if (isType(type, "update")) ++m_updateListeners;
    if (firstUpdate) startPollTimer();
}

void SensorObject::listenerRemoved(String* type) {
    if (!m_source) return;
    const bool lastUpdate = isType(type, "update") && m_updateListeners == 1;
    if (isType(type, "status") && m_statusListeners > 0) --m_statusListeners;
    if (isType(type, "update") && m_updateListeners > 0) --m_updateListeners;
    if (lastUpdate) stopPollTimer();
    // With one "update" and one "status" listener, dropping the first stops the timer but keeps
    // the object registered; dropping the second leaves the source.
    if (m_statusListeners == 0 && m_updateListeners == 0) {
        coreplayer::SensorEventSource* source = m_source;
        // Cleared first, because the source may be deleted inside removeListener.
        m_source = nullptr;
        source->removeListener(this);
    }
}

void SensorObject::startPollTimer() {
    coreplayer::CorePlayer* owner = player();
    if (!owner) return;
    auto* playerToplevel = dynamic_cast<coreplayer::PlayerToplevel*>(toplevel());
    coreplayer::ScriptPlayer* movie = owner->currentMovie;
    coreplayer::SecurityContext* context = nullptr;
    // While script is running, the timer takes the caller's movie and security context; otherwise
    // it gets the current movie and no context.
    if (playerToplevel && core()->codeContext()) {
        movie = playerToplevel->getCallerScriptPlayer();
        context = playerToplevel->getCallerSecurityContext();
    }
    SensorPollTimer* timer = SensorPollTimer::create(*owner, this, m_requestedInterval, movie, context);
    m_pollTimer = timer;
    if (!owner->intervalManager.addTimer(timer, timer->timerId)) {
        m_pollTimer = nullptr;
        // Detached before the delete, so the timer's destructor does not call back into this
        // object.
        timer->object = nullptr;
        delete timer;
    }
}

void SensorObject::stopPollTimer() {
    SensorPollTimer* timer = m_pollTimer;
    if (!timer) return;
    m_pollTimer = nullptr;
    // Not deleted here: the detached timer does nothing if it still fires.
    timer->object = nullptr;
    timer->cancelled = true;
}

// Only a sample newer than the last one dispatched goes out, once, with its time on this
// object's own base: the player's clock at its first dispatch.
void SensorObject::poll() {
    coreplayer::SensorEventSource* source = m_source;
    coreplayer::SensorEventInfo* record = source ? source->latestSample() : nullptr;
    if (!record) return;
    const double sampleTime = record->timestamp;
    // Written as a negated test so that a NaN time, from a record not yet filled, is turned away
    // too.
    if (!(sampleTime > m_lastSampleTime)) return;
    // Tested before the time is noted, so a sample held back by muting can still go out later.
    if (source->isMuted() || m_updateListeners == 0) return;
    m_lastSampleTime = sampleTime;
    double eventTime;
    if (m_firstDispatch) {
        m_firstDispatch = false;
        coreplayer::CorePlayer* owner = player();
        m_timeBase = owner ? double(uint32_t(owner->getTimer())) : 0;
        m_firstSampleTime = sampleTime;
        eventTime = m_timeBase;
    } else {
        // A first sample at 5000 with the clock at 1200 goes out as 1200; the next, at 5250, as
        // 1450.
        eventTime = m_timeBase + (sampleTime - m_firstSampleTime);
    }
    // Other listeners read the same record, so the changed time must not outlast the dispatch.
    // Handlers may remove the last listener and with it the source and its record, so Restore
    // looks both up again instead of keeping a pointer.
    record->timestamp = eventTime;
    struct Restore {
        SensorObject* self;
        ~Restore() {
            if (self->m_source && self->m_source->latestSample())
                self->m_source->latestSample()->timestamp = self->m_lastSampleTime;
        }
    } restore{this};
    runInCreationContext(this, [&] { dispatchUpdate(*record); });
}

bool SensorObject::get_muted() {
    if (m_source) return m_source->isMuted();
    coreplayer::SensorEventSource* source = getSource();
    // Asking may make the source but does not join it; no source reads as muted.
    return !source || source->isMuted();
}

// NaN passes the sign check and becomes 0, so the smallest interval.
void SensorObject::setRequestedUpdateInterval(double interval) {
    if (interval < 0) toplevel()->throwArgumentError(ErrorId::InvalidArgumentValue, "interval");
    // 20.9 becomes 20, 5 becomes 15, and 1e12 is cut to 4294967295 before the cast, which could
    // not hold it.
    const double whole = std::isnan(interval) ? 0 : double(uint32_t(std::min(interval, 4294967295.0)));
    m_requestedInterval = std::max(kMinimumSensorInterval, whole);
    // The timer got its interval when it was made, so it is replaced; the source is told last,
    // once the new value is stored.
    stopPollTimer();
    if (m_updateListeners > 0) startPollTimer();
    if (m_source) m_source->intervalChanged(this);
}

}  // namespace Quenvar
