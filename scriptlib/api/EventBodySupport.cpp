/*
 * Makes, copies and describes events for compiled bodies, which refer to classes and properties by
 * index into the running method's pool. An index is decoded to a name, the name leads to a class
 * object, and that class's own constructor builds the event. Argument lists are gathered in fixed
 * stack arrays, so their lengths are bounded by kMostArguments.
 */
#include "EventBodySupport.h"

#include <algorithm>
#include <cassert>

#include "ApiCallsPackage.vantor.events.h"
#include "api/events/EventObject.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/abc/PoolObject.h"
#include "vm/core/Multiname.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar::eventBodies {

namespace {

// The longest argument list of an event constructor or of a description, with room for
// the receiver. The lists stay on the stack, where the collector sees their values.
constexpr size_t kMostArguments = 16;

Multiname poolName(MethodEnv* env, uint32_t index) {
    PoolObject* pool = env->method()->pool();
    Multiname multiname;
    // The generated header names only entries of the pool, so the index is in range.
    pool->decodeNameAt(pool->multinamePosition(index), multiname);
    return multiname;
}

}  // namespace

ScriptObject* definitionOf(MethodEnv* env, uint32_t className) {
    const Multiname name = poolName(env, className);
    ScriptObject* global = env->finddef(&name);
    // finddef gives the global object that holds the definition, not the class itself, so the same
    // name is then read as a property of that global.
    return atomObject(env->toplevel()->getproperty(global->toAtom(), &name, global->vtable()));
}

namespace {

// The class's constructor makes the event from the `count` values.
EventObject* constructWith(MethodEnv* env, uint32_t className, const Atom* values, uint32_t count) {
    // Slot 0 is the receiver's place, held by null because no instance exists yet, and is left out
    // of the count: three values fill argv[1] to argv[3] and construct gets 3.
    Atom argv[kMostArguments + 1] = {kNullObjectAtom};
    std::copy(values, values + count, argv + 1);
    ScriptObject* classObject = definitionOf(env, className);
    // The cast is unchecked, so className must name an event class.
    return static_cast<EventObject*>(atomObject(classObject->construct(int(count), argv)));
}

}  // namespace

EventObject* constructEvent(MethodEnv* env, uint32_t className, std::initializer_list<Atom> arguments) {
    assert(arguments.size() < kMostArguments);
    Atom values[kMostArguments];
    std::copy(arguments.begin(), arguments.end(), values);
    return constructWith(env, className, values, uint32_t(arguments.size()));
}

EventObject* cloneEvent(MethodEnv* env, uint32_t className, EventObject* original,
                        std::initializer_list<Atom> further) {
    namespace Event = abcblock::Api::vantor_events_Event;
    // Type, bubbles and cancelable take the first three places, so at most 12 further values fit:
    // 12 + 3 = 15 is the largest total below 16.
    assert(further.size() + 3 < kMostArguments);
    Atom arguments[kMostArguments] = {stringToAtom(Event::instance::call_get_type(original)),
                                      boolToAtom(Event::instance::call_get_bubbles(original)),
                                      boolToAtom(Event::instance::call_get_cancelable(original))};
    // The further values must be in the order of the class constructor's parameters after the
    // first three.
    std::copy(further.begin(), further.end(), arguments + 3);
    return constructWith(env, className, arguments, uint32_t(further.size() + 3));
}

Atom getProperty(MethodEnv* env, Atom object, uint32_t name) {
    if (isNullOrUndefinedAtom(object)) env->throwNullOrUndefinedError(object);
    const Multiname multiname = poolName(env, name);
    Toplevel* toplevel = env->toplevel();
    return toplevel->getproperty(object, &multiname, toplevel->toVTable(object));
}

String* describeEvent(MethodEnv* env, EventObject* event, uint32_t className,
                      std::initializer_list<uint32_t> names) {
    // No place is kept for a receiver here, so all 16 may hold names.
    assert(names.size() <= kMostArguments);
    Atom rest[kMostArguments];
    uint32_t count = 0;
    for (const uint32_t name : names) rest[count++] = stringToAtom(bodies::poolString(env, name));
    return abcblock::Api::vantor_events_Event::instance::call_formatToString(
        event, bodies::poolString(env, className), rest, count);
}

}  // namespace Quenvar::eventBodies
