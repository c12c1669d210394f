#pragma once
// Steps the bodies of the game's document class share, each as the script does it: a
// read or call on a null field is TypeError 1009 (1010 on undefined) and ends the
// handler; names are looked up at run time through the block's pool; Array entries are
// read and written as the script's sparse lists, an unset entry reading as undefined.

#include <cstdint>
#include <initializer_list>

#include "ApiCallsPackage.vantor.display.h"
#include "ApiCallsPackage.vantor.events.h"
#include "MainCalls.h"
#include "MainConstants.h"
#include "api/ApiClassLookup.h"
#include "api/events/EventDispatcherObject.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/abc/VTable.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/Atom.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/Multiname.h"
#include "vm/exec/AotSupport.h"
#include "vm/exec/TypedCalls.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/MethodClosure.h"
#include "vm/runtime/MethodFrame.h"
#include "vm/runtime/ScopeChain.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Main::code::support {

using namespace ::Quenvar;

// `object` when it is set; TypeError 1009 when a field the code is about to use is null.
template <typename T>
T* present(MethodEnv* env, T* object) {
    if (!object) env->toplevel()->throwTypeError(ErrorId::NullObjectReference);
    return object;
}

inline Atom objectAtom(ScriptObject* object) {
    return object ? object->toAtom() : kNullObjectAtom;
}

// The property `name` (a multiname of the block's pool) of `object`, as getproperty
// reads it: 1009 on null, 1010 on undefined, undefined when the object lacks it.
inline Atom property(MethodFrame* frame, MethodEnv* env, uint32_t name, Atom object) {
    const Multiname multiname = bodies::poolName(env, name);
    return aotGetProperty(frame, &multiname, object);
}

inline void setProperty(MethodFrame* frame, MethodEnv* env, uint32_t name, Atom object, Atom value) {
    const Multiname multiname = bodies::poolName(env, name);
    aotSetProperty(frame, &multiname, object, value);
}

// `value` as MovieClip(value) converts it: null stays null, another kind is TypeError 1034.
inline ScriptObject* asMovieClip(MethodEnv* env, Atom value) {
    ClassClosure* clipClass = apiClass(env->toplevel(), abcblock::Api::vantor_display_MovieClip::classIndex);
    return atomObject(env->toplevel()->coerce(value, clipClass->ivtable()->traits()));
}

// `value` as EventDispatcher(value) converts it: null stays null.
inline EventDispatcherObject* asDispatcher(MethodEnv* env, Atom value) {
    ClassClosure* dispatcherClass =
        apiClass(env->toplevel(), abcblock::Api::vantor_events_EventDispatcher::classIndex);
    return static_cast<EventDispatcherObject*>(
        atomObject(env->toplevel()->coerce(value, dispatcherClass->ivtable()->traits())));
}

// The value of a global name as the script reads it: the defining script runs first, and
// a name no script defines is ReferenceError 1065.
inline Atom globalValue(MethodEnv* env, uint32_t name) {
    const Multiname multiname = bodies::poolName(env, name);
    Toplevel* toplevel = env->toplevel();
    const Atom global = env->findglobalproperty(env->scope()->getScope(0), &multiname);
    if (isNullOrUndefinedAtom(global))
        toplevel->throwReferenceError(ErrorId::VariableNotDefined, &multiname, nullptr);
    return toplevel->getproperty(global, &multiname, toplevel->toVTable(global));
}

// new Array(length): `length` entries, all unset.
inline ArrayObject* newArray(MethodEnv* env, uint32_t length) {
    ArrayObject* array = ArrayClass::of(env->toplevel())->newArray(0);
    array->setLength(length);
    return array;
}

inline Atom entry(MethodFrame* frame, Atom array, int32_t index) {
    return aotGetIntProperty(frame, index, array);
}

inline void setEntry(MethodFrame* frame, Atom array, int32_t index, Atom value) {
    aotSetIntProperty(frame, index, array, value);
}

inline Atom number(MethodEnv* env, double value) {
    return aotDoubleToAtom(env->core(), value);
}

// Reads, writes and calls by name on the script's values, as the script makes them.
struct Names {
    MethodFrame* frame;
    MethodEnv* env;
    Atom get(Atom object, uint32_t name) const { return property(frame, env, name, object); }
    double number(Atom object, uint32_t name) const { return aotToNumber(frame, get(object, name)); }
    void set(Atom object, uint32_t name, Atom value) const { setProperty(frame, env, name, object, value); }
    void setNumber(Atom object, uint32_t name, double value) const {
        set(object, name, support::number(env, value));
    }
    void call(Atom object, uint32_t name, Atom argument) const {
        const Multiname multiname = bodies::poolName(env, name);
        Atom arguments[] = {object, argument};
        aotCallProperty(frame, &multiname, 2, arguments);
    }
    // new C(arguments...) of the class a global name reads as.
    ScriptObject* create(uint32_t className, std::initializer_list<Atom> arguments = {}) const {
        const Atom made = globalValue(env, className);
        Atom values[4] = {made};
        int32_t count = 1;
        for (Atom argument : arguments) values[count++] = argument;
        return atomObject(aotConstruct(frame, made, count, values));
    }
};

// new ColorTransform(red, green, blue, alpha, 0, 0, 0, 0): multipliers, no offsets.
inline ScriptObject* newColorTransform(const Names& names, double red, double green, double blue,
                                       double alpha) {
    const Atom made = globalValue(names.env, multinames::vantor_geom_ColorTransform);
    Atom arguments[] = {made,
                        number(names.env, red),
                        number(names.env, green),
                        number(names.env, blue),
                        number(names.env, alpha),
                        intToAtom(0),
                        intToAtom(0),
                        intToAtom(0),
                        intToAtom(0)};
    return atomObject(aotConstruct(names.frame, made, 9, arguments));
}

// Main's method at `dispatchIndex` bound to it, as the script passes a method as a
// listener; one closure per method and receiver, so removing it finds the one added.
inline MethodClosure* boundMethod(MethodEnv* env, ScriptObject* self, uint32_t dispatchIndex) {
    return MethodClosureClass::of(env->toplevel())
        ->create(TypedCalls::virtualMethod(self, dispatchIndex), self->toAtom());
}

// target.addEventListener(type, Main's method `dispatchIndex`, false, 0, weak) and its
// removal, as the script calls them on a child it reads by name (a null target raises
// as the script's call would).
inline void listenOn(const Names& names, ScriptObject* self, Atom target, uint32_t type,
                     uint32_t dispatchIndex, bool weak = true) {
    const Multiname add = bodies::poolName(names.env, multinames::addEventListener);
    Atom arguments[] = {target,
                        stringToAtom(bodies::poolString(names.env, type)),
                        boundMethod(names.env, self, dispatchIndex)->toAtom(),
                        kFalseAtom,
                        intToAtom(0),
                        weak ? kTrueAtom : kFalseAtom};
    aotCallProperty(names.frame, &add, 6, arguments);
}

inline void stopListening(const Names& names, ScriptObject* self, Atom target, uint32_t type,
                          uint32_t dispatchIndex) {
    const Multiname remove = bodies::poolName(names.env, multinames::removeEventListener);
    Atom arguments[] = {target, stringToAtom(bodies::poolString(names.env, type)),
                        boundMethod(names.env, self, dispatchIndex)->toAtom(), kFalseAtom};
    aotCallProperty(names.frame, &remove, 4, arguments);
}

// The game's sound player, the class SFX, as a read of its global name gives it.
inline ClassClosure* soundPlayer(MethodEnv* env) {
    return static_cast<ClassClosure*>(atomObject(globalValue(env, multinames::SFX)));
}

}  // namespace abcblock::Main::code::support

namespace abcblock::Main::code {

// The names every body uses: Main's members, the frame loop's activation, the display
// object's and the stage's calls.
namespace Self = Main::instance;
namespace Locals = Main::activation::private_mainloop;
namespace Display = abcblock::Api::vantor_display_DisplayObject::instance;
namespace Screen = abcblock::Api::vantor_display_Stage::instance;

}  // namespace abcblock::Main::code
