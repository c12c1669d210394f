// The compiled bodies of Timer, of the internal SetIntervalTimer, of the package
// functions that make and clear such timers, and of TimerEvent. A Timer counts its ticks
// and completes after `repeatCount` of them; a SetIntervalTimer keeps itself at position
// id - 1 of its class's `intervals` until it is cleared or its one call has run, leaving
// a hole there, so an id is never given twice.

#include <cmath>

#include "ApiCallsPackage.vantor.events.h"
#include "ApiCallsPackage.vantor.utils.h"
#include "ApiScripts.h"
#include "api/ApiClassLookup.h"
#include "api/events/EventDispatcherObject.h"
#include "api/events/EventObject.h"
#include "api/events/TimerEventObject.h"
#include "api/utils/TimerObject.h"
#include "player/script/PlayerErrorId.h"
#include "scriptlib/api/events/EventBodySupport.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/Atom.h"
#include "vm/core/AvmCore.h"
#include "vm/exec/ScriptCalls.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/ScriptThrow.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace Timer = vantor_utils_Timer;
namespace SetIntervalTimer = vantor_utils_SetIntervalTimer;
namespace EventDispatcher = vantor_events_EventDispatcher;
namespace TimerEvent = vantor_events_TimerEvent;

namespace {

// A delay below 0, NaN or infinite is RangeError 2066.
void checkDelay(MethodEnv* env, double delay) {
    // NaN compares false with `< 0`, so it is the finiteness test that catches it. A delay of 0
    // passes both tests.
    if (delay < 0 || !std::isfinite(delay))
        env->toplevel()->throwRangeError(coreplayer::PlayerErrorId::TimerDelayOutOfRange);
}

ScriptObject* setIntervalTimerClass(MethodEnv* env) {
    return blockClass(env->toplevel(), ClassBlock::Api, SetIntervalTimer::classIndex);
}

// This one array, held by the class, is shared by the constructor, onTimer and clearInterval; the
// class initializer must have stored it before any of them runs.
ArrayObject* intervalsOf(ScriptObject* setIntervalTimerClass) {
    return static_cast<ArrayObject*>(SetIntervalTimer::statics::get_private_intervals(setIntervalTimerClass));
}

// A new SetIntervalTimer of the closure, the delay and the arguments after it; answers its id.
uint32_t newSetIntervalTimer(MethodEnv* env, ScriptObject* closure, double delay, bool repeats,
                             const Atom* rest, uint32_t restCount) {
    // The constructor takes the trailing arguments as one script array, which onTimer later hands
    // to `apply` unchanged.
    ArrayObject* arguments = ArrayClass::of(env->toplevel())->newArrayFromValues(rest, restCount);
    // Element 0 is the receiver slot and is not counted, hence 4 arguments for an array of 5.
    Atom constructArguments[5] = {kNullObjectAtom, closure ? closure->toAtom() : kNullObjectAtom,
                                  env->core()->doubleToAtom(delay), boolToAtom(repeats), arguments->toAtom()};
    // Constructing also starts the timer and enters it in `intervals`, so the id read next is
    // already final.
    ScriptObject* timer = atomObject(setIntervalTimerClass(env)->construct(4, constructArguments));
    return SetIntervalTimer::instance::get_internal_id(timer);
}

}  // namespace

// ----- Timer

Atom vantor_utils_Timer_iinit(TimerObject* self, double p_delay, int32_t p_repeatCount, MethodEnv* env) {
    // The delay is tested before either field is written, so a refused one throws with both still
    // at their defaults. The repeat count is not tested: with -1 the first tick finds 1 < -1 false
    // and completes the timer at once.
    Timer::instance::storeSlotDefaults(self, env);
    Timer::constructBase(self, nullptr, env);
    checkDelay(env, p_delay);
    Timer::instance::set_private_m_repeatCount(self, p_repeatCount);
    Timer::instance::set_private_m_delay(self, p_delay);
    return kUndefinedAtom;
}

double vantor_utils_Timer_instance_get_delay(TimerObject* self, MethodEnv* /*env*/) {
    return Timer::instance::get_private_m_delay(self);
}

// A running timer starts again at once with the new period; its count stays.
Atom vantor_utils_Timer_instance_set_delay(TimerObject* self, double p_value, MethodEnv* env) {
    // Testing first means a refused value leaves the old delay stored and a running timer
    // undisturbed.
    checkDelay(env, p_value);
    Timer::instance::set_private_m_delay(self, p_value);
    if (Timer::instance::call_get_running(self)) {
        // The stop is needed because start returns at once on a running timer, and the delay is
        // handed over only when start gets past that test.
        Timer::instance::call_stop(self);
        Timer::instance::call_start(self);
    }
    return kUndefinedAtom;
}

int32_t vantor_utils_Timer_instance_get_repeatCount(TimerObject* self, MethodEnv* /*env*/) {
    return Timer::instance::get_private_m_repeatCount(self);
}

// A count already reached stops a running timer, without "timerComplete".
Atom vantor_utils_Timer_instance_set_repeatCount(TimerObject* self, int32_t p_value, MethodEnv* /*env*/) {
    Timer::instance::set_private_m_repeatCount(self, p_value);
    // Zero means no limit, so it must not stop anything. With 5 ticks counted, setting 3 or 5
    // stops the timer, while setting 6 leaves one more tick to run.
    if (Timer::instance::call_get_running(self) && p_value != 0 &&
        Timer::instance::get_private_m_iteration(self) >= p_value)
        Timer::instance::call_stop(self);
    return kUndefinedAtom;
}

int32_t vantor_utils_Timer_instance_get_currentCount(TimerObject* self, MethodEnv* /*env*/) {
    return Timer::instance::get_private_m_iteration(self);
}

// The count is not cleared here. A timer that completed at 3 of 3 and is started again counts 4 on
// its next tick, finds 4 < 3 false and completes again; reset is what gives it three fresh ticks.
Atom vantor_utils_Timer_instance_start(TimerObject* self, MethodEnv* env) {
    if (Timer::instance::call_get_running(self)) return kUndefinedAtom;
    // Reading `tick` as a property of this timer yields the method bound to it, so the native part
    // can call it without knowing the receiver.
    const Atom tick =
        eventBodies::getProperty(env, self->toAtom(), multinames::private_vantor_utils_Timer_tick);
    Timer::instance::call_private_start_(self, Timer::instance::get_private_m_delay(self), atomObject(tick));
    return kUndefinedAtom;
}

// Only the count goes back to 0; the delay and the repeat count stay for the next start.
Atom vantor_utils_Timer_instance_reset(TimerObject* self, MethodEnv* /*env*/) {
    if (Timer::instance::call_get_running(self)) Timer::instance::call_stop(self);
    Timer::instance::set_private_m_iteration(self, 0);
    return kUndefinedAtom;
}

// The listeners of "timer" already see the new count, and may change the fields the
// completion test reads after them.
Atom vantor_utils_Timer_instance_private_tick(TimerObject* self, MethodEnv* env) {
    Timer::instance::set_private_m_iteration(self, Timer::instance::get_private_m_iteration(self) + 1);
    Timer::instance::call_private_timerDispatch_(self);
    // With a repeat count of 3, ticks 1 and 2 return here and tick 3 goes on. If a listener calls
    // reset during tick 3, the count read here is 0 and no completion follows.
    const int32_t repeatCount = Timer::instance::get_private_m_repeatCount(self);
    if (repeatCount == 0 || Timer::instance::get_private_m_iteration(self) < repeatCount)
        return kUndefinedAtom;
    // Stopping comes before the event so that a "timerComplete" listener may call start: on a
    // timer still running that call would do nothing, and a stop after the dispatch would undo it.
    Timer::instance::call_stop(self);
    auto* complete = static_cast<EventObject*>(constructBlockClass(
        env->toplevel(), ClassBlock::Api, TimerEvent::classIndex,
        {stringToAtom(bodies::poolString(env, strings::timerComplete)), kFalseAtom, kFalseAtom}));
    EventDispatcher::instance::call_dispatchEvent(self, complete);
    return kUndefinedAtom;
}

// ----- SetIntervalTimer

Atom vantor_utils_SetIntervalTimer_cinit(ClassClosure* self, MethodEnv* env) {
    SetIntervalTimer::statics::storeSlotDefaults(self, env);
    SetIntervalTimer::statics::set_private_intervals(self, ArrayClass::of(env->toplevel())->newArray(0));
    return kUndefinedAtom;
}

Atom vantor_utils_SetIntervalTimer_iinit(TimerObject* self, ScriptObject* p_closure, double p_delay,
                                         bool p_repeats, ScriptObject* p_rest, MethodEnv* env) {
    SetIntervalTimer::instance::storeSlotDefaults(self, env);
    // Repeating becomes a repeat count of 0, without end, and a single call becomes 1, the value
    // onTimer later tests. The base constructor also checks the delay, so a refused one throws
    // before the timer starts or takes an id.
    SetIntervalTimer::constructBase(self, p_delay, p_repeats ? 0 : 1, env);
    SetIntervalTimer::instance::set_private_closure(self, p_closure);
    SetIntervalTimer::instance::set_private_rest(self, p_rest);
    const Atom onTimer = eventBodies::getProperty(env, self->toAtom(),
                                                  multinames::private_vantor_utils_SetIntervalTimer_onTimer);
    self->addListener(bodies::poolString(env, strings::timer), atomObject(onTimer), false, 0, false);
    Timer::instance::call_start(self);
    ArrayObject* intervals = intervalsOf(setIntervalTimerClass(env));
    // The id must be taken before the push, while the length is still the index the timer will
    // get: the first timer gets id 1 at index 0. If ids 1 and 2 were given and 2 is cleared, the
    // length stays 2 and the next id is 3.
    SetIntervalTimer::instance::set_internal_id(self, intervals->getLength() + 1);
    Atom entry = self->toAtom();
    intervals->push(&entry, 1);
    return kUndefinedAtom;
}

// A one-shot timer leaves `intervals` after its call, also when the call throws; the
// error then goes on to the dispatch, which reports it.
Atom vantor_utils_SetIntervalTimer_instance_private_onTimer(TimerObject* self, ScriptObject* /*p_event*/,
                                                            MethodEnv* env) {
    auto leaveIntervalsWhenOneShot = [&] {
        if (Timer::instance::call_get_repeatCount(self) != 1) return;
        ArrayObject* intervals = intervalsOf(setIntervalTimerClass(env));
        const uint32_t index = SetIntervalTimer::instance::get_internal_id(self) - 1;
        // The closure may have cleared its own timer during the call. The entry is then a hole
        // that does not equal this timer, and nothing is deleted.
        if (env->core()->equals(intervals->getUintProperty(index), self->toAtom()) == kTrueAtom)
            intervals->delUintProperty(index);
    };
    Atom closure = SetIntervalTimer::instance::get_private_closure(self)
                       ? SetIntervalTimer::instance::get_private_closure(self)->toAtom()
                       : kNullObjectAtom;
    ScriptObject* rest = SetIntervalTimer::instance::get_private_rest(self);
    try {
        // The lookup of `apply` stands inside the try as well, so a script error raised by it also
        // takes a one-shot out of `intervals`.
        const Atom apply = eventBodies::getProperty(env, closure, multinames::apply);
        // The first element is the receiver of `apply`, the closure itself; the two counted
        // arguments are a null `this` and the array of stored arguments.
        Atom arguments[3] = {closure, kNullObjectAtom, rest ? rest->toAtom() : kNullObjectAtom};
        callAtom(env->toplevel(), apply, 2, arguments);
    } catch (const ScriptThrow&) {
        leaveIntervalsWhenOneShot();
        throw;
    }
    // This runs within the "timer" dispatch, so a one-shot has left `intervals` before tick
    // reaches its own completion test and stops it.
    leaveIntervalsWhenOneShot();
    return kUndefinedAtom;
}

// Ids never handed out, cleared ones and fired one-shots find no timer and do nothing.
Atom vantor_utils_SetIntervalTimer_statics_internal_clearInterval(ClassClosure* self, uint32_t p_id,
                                                                  MethodEnv* /*env*/) {
    ArrayObject* intervals = intervalsOf(self);
    // Id 0 wraps round to 4294967295, an index at which no timer is stored, so it ends at the null
    // test below.
    const uint32_t index = p_id - 1;
    const Atom entry = intervals->getUintProperty(index);
    // A hole reads as undefined, which is no object atom. Null is ruled out separately because the
    // cast needs a real object to inspect.
    auto* timer = isObjectAtom(entry) && entry != kNullObjectAtom
                      ? dynamic_cast<TimerObject*>(atomObject(entry))
                      : nullptr;
    if (!timer) return kUndefinedAtom;
    Timer::instance::call_stop(timer);
    // Deleting the element, rather than removing it, keeps the length and the positions of later
    // timers, on which their ids depend.
    intervals->delUintProperty(index);
    return kUndefinedAtom;
}

// ----- the package functions

uint32_t script350_vantor_utils_setInterval(ScriptObject* /*self*/, ScriptObject* p_p0, double p_p1,
                                            const Atom* rest, uint32_t restCount, MethodEnv* env) {
    return newSetIntervalTimer(env, p_p0, p_p1, true, rest, restCount);
}

uint32_t script350_vantor_utils_setTimeout(ScriptObject* /*self*/, ScriptObject* p_p0, double p_p1,
                                           const Atom* rest, uint32_t restCount, MethodEnv* env) {
    // Differs from setInterval only in the flag. Both draw ids from the same array, so an interval
    // followed by a timeout may get 1 and 2.
    return newSetIntervalTimer(env, p_p0, p_p1, false, rest, restCount);
}

Atom script350_vantor_utils_clearInterval(ScriptObject* /*self*/, uint32_t p_p0, MethodEnv* env) {
    SetIntervalTimer::statics::call_internal_clearInterval(setIntervalTimerClass(env)->asClassClosure(),
                                                           p_p0);
    return kUndefinedAtom;
}

// Takes the same path as clearInterval, so either function clears an id given by setInterval or
// setTimeout.
Atom script350_vantor_utils_clearTimeout(ScriptObject* /*self*/, uint32_t p_p0, MethodEnv* env) {
    SetIntervalTimer::statics::call_internal_clearInterval(setIntervalTimerClass(env)->asClassClosure(),
                                                           p_p0);
    return kUndefinedAtom;
}

// ----- TimerEvent

Atom vantor_events_TimerEvent_iinit(TimerEventObject* self, ::Quenvar::String* p_type, bool p_bubbles,
                                    bool p_cancelable, MethodEnv* env) {
    TimerEvent::constructBase(self, p_type, p_bubbles, p_cancelable, env);
    return kUndefinedAtom;
}

EventObject* vantor_events_TimerEvent_instance_clone(TimerEventObject* self, MethodEnv* env) {
    // The list of extra values is empty because the constructor takes nothing beyond the type and
    // the two flags it hands to its base.
    return eventBodies::cloneEvent(env, multinames::vantor_events_TimerEvent, self, {});
}

::Quenvar::String* vantor_events_TimerEvent_instance_toString(TimerEventObject* self, MethodEnv* env) {
    return eventBodies::describeEvent(
        env, self, strings::TimerEvent,
        {strings::type, strings::bubbles, strings::cancelable, strings::eventPhase});
}

}  // namespace abcblock::Api::code
