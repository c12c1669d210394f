/*
 * Builds copies and text descriptions of events for the event classes' script bodies, and gives
 * those bodies property access by name. Both builders gather values in a fixed-size stack array
 * and pass it on with a count: a copy goes to the class's constructor, a description to the
 * event's `formatToString`, which reads the named properties back from the event. Names are
 * indexes resolved through `env`, so a caller has to pass the `env` of the method whose block the
 * index belongs to.
 */
#include "scriptlib/api/events/EventBodySupport.h"

#include <algorithm>
#include <cassert>

#include "ApiCallsPackage.vantor.events.h"
#include "api/ApiClassLookup.h"
#include "api/events/EventObject.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/abc/PoolObject.h"
#include "vm/core/Multiname.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar::eventBodies {

namespace {

// The longest name list of a description (a touch event's 22 names). The list stays on
// the stack, where the collector sees its values.
constexpr size_t kMostArguments = 22;

}  // namespace

// The class's constructor must take type, bubbles and cancelable first and then `further` in
// exactly the order given.
EventObject* cloneEvent(MethodEnv* env, uint32_t classIndex, EventObject* original,
                        std::initializer_list<Atom> further) {
    namespace Event = abcblock::Api::vantor_events_Event;
    assert(further.size() + 3 <= kMostConstructArguments);
    const Atom type = stringToAtom(Event::instance::call_get_type(original));
    const Atom bubbles = boolToAtom(Event::instance::call_get_bubbles(original));
    const Atom cancelable = boolToAtom(Event::instance::call_get_cancelable(original));
    Atom arguments[kMostConstructArguments] = {type, bubbles, cancelable};
    // Eight further values, for example, fill indexes 3 to 10, and the count passed on is 11.
    std::copy(further.begin(), further.end(), arguments + 3);
    return static_cast<EventObject*>(
        constructBlockClass(env->toplevel(), ClassBlock::Api, classIndex, arguments, further.size() + 3));
}

Atom objectAtom(ScriptObject* object) {
    return object ? object->toAtom() : kNullObjectAtom;
}

Atom getProperty(MethodEnv* env, Atom object, uint32_t name) {
    // The check comes before `toVTable`, so that the lookup starts from a real value.
    if (isNullOrUndefinedAtom(object)) env->throwNullOrUndefinedError(object);
    const Multiname multiname = bodies::poolName(env, name);
    Toplevel* toplevel = env->toplevel();
    return toplevel->getproperty(object, &multiname, toplevel->toVTable(object));
}

void setProperty(MethodEnv* env, Atom object, uint32_t name, Atom value) {
    if (isNullOrUndefinedAtom(object)) env->throwNullOrUndefinedError(object);
    const Multiname multiname = bodies::poolName(env, name);
    Toplevel* toplevel = env->toplevel();
    toplevel->setproperty(object, &multiname, value, toplevel->toVTable(object));
}

String* describeEvent(MethodEnv* env, EventObject* event, uint32_t className,
                      std::initializer_list<uint32_t> names) {
    assert(names.size() <= kMostArguments);
    Atom rest[kMostArguments];
    uint32_t count = 0;
    // Only names go into the list; the values are looked up later, when `formatToString` runs.
    for (const uint32_t name : names) rest[count++] = stringToAtom(bodies::poolString(env, name));
    return abcblock::Api::vantor_events_Event::instance::call_formatToString(
        event, bodies::poolString(env, className), rest, count);
}

}  // namespace Quenvar::eventBodies
