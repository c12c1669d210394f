#pragma once
// Steps the compiled bodies of the event classes share: reaching a class through its
// global definition to make a copy of an event, reading a public property of any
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

// The class object that multiname `className` of the running method's block names,
// found through its global definition as a script's lookup of the name finds it.
ScriptObject* definitionOf(MethodEnv* env, uint32_t className);

// A new instance of the class that multiname `className` of the running method's block
// names, found through its global definition and made by its constructor from
// `arguments`.
EventObject* constructEvent(MethodEnv* env, uint32_t className, std::initializer_list<Atom> arguments);

// The copy an event class's `clone` makes: a new instance of `className` from the
// original's type, bubbles and cancelable (read through their getters) and `further`.
EventObject* cloneEvent(MethodEnv* env, uint32_t className, EventObject* original,
                        std::initializer_list<Atom> further);

// The property named by multiname `name` of the running method's block, read on
// `object` as a script read does: TypeError 1009 or 1010 on null or undefined.
Atom getProperty(MethodEnv* env, Atom object, uint32_t name);

// The event's `formatToString` called through its method table with the block's string
// `className` and the property names `names` (strings of the block).
String* describeEvent(MethodEnv* env, EventObject* event, uint32_t className,
                      std::initializer_list<uint32_t> names);

}  // namespace eventBodies
}  // namespace Quenvar
