#pragma once
// Steps the compiled bodies of the event classes share: making a copy of an event
// through its class's manifest position, reading and writing a public property of any
// value, and the bracketed description every `toString` of the events builds.

#include <cstdint>
#include <initializer_list>

#include "vm/core/Atom.h"

namespace Quenvar {

class EventObject;
class MethodEnv;
class ScriptObject;
class String;

namespace eventBodies {

// The copy an event class's `clone` makes: a new instance of the API class at
// `classIndex` from the original's type, bubbles and cancelable (read through their
// getters) and `further`.
EventObject* cloneEvent(MethodEnv* env, uint32_t classIndex, EventObject* original,
                        std::initializer_list<Atom> further);

// `object` as an atom, null as the null object.
Atom objectAtom(ScriptObject* object);

// The property named by multiname `name` of the running method's block, read on
// `object` as a script read does: TypeError 1009 or 1010 on null or undefined.
Atom getProperty(MethodEnv* env, Atom object, uint32_t name);
// The same property written as a script write does, with the same errors.
void setProperty(MethodEnv* env, Atom object, uint32_t name, Atom value);

// The event's `formatToString` called through its method table with the block's string
// `className` and the property names `names` (strings of the block).
String* describeEvent(MethodEnv* env, EventObject* event, uint32_t className,
                      std::initializer_list<uint32_t> names);

}  // namespace eventBodies
}  // namespace Quenvar
