#pragma once
// The frame loop's hole start and ball section (MainPlacingBodies.cpp), and the steps the
// hole's set-up and those sections share: chains of named children, calls by name with
// their results, frame labels from the pool, trace lines and the script's `as MovieClip`.

#include <cstdint>
#include <initializer_list>

#include "ApiCallsPackage.vantor.display.h"
#include "MainConstants.h"
#include "api/ApiClassLookup.h"
#include "api/utils/VantorUtilScript.h"
#include "game/main/MainBodySupport.h"
#include "vm/builtins/numbers/MathClass.h"
#include "vm/core/String.h"
#include "vm/runtime/ClassClosure.h"

namespace abcblock::Main::code {

// P3: while the hole's opening is pending, its animation's label hands the ball over.
void startHole(Quenvar::MethodFrame* frame, Quenvar::MovieClipObject* self, Quenvar::MethodEnv* env);
// P6: the flag, the ball's pictures, the debugging keys, the score tab's fade, a waiting
// ball put into play, the ball's mask and the timed scenery of three holes.
void placeFlagAndBall(Quenvar::MethodFrame* frame, Quenvar::MovieClipObject* self, Quenvar::MethodEnv* env);

}  // namespace abcblock::Main::code

namespace abcblock::Main::code::holes {

using namespace ::Quenvar;

// `from`'s named children, one after the other, as the script's dotted reads.
inline Atom chain(const support::Names& names, Atom from, std::initializer_list<uint32_t> path) {
    Atom at = from;
    for (uint32_t name : path) at = names.get(at, name);
    return at;
}

// object.name(arguments...), by the pool's name, with its result.
inline Atom callOn(const support::Names& names, Atom object, uint32_t name,
                   std::initializer_list<Atom> arguments) {
    const Multiname multiname = bodies::poolName(names.env, name);
    Atom values[4] = {object};
    int32_t count = 1;
    for (Atom argument : arguments) values[count++] = argument;
    return aotCallProperty(names.frame, &multiname, count, values);
}

inline Atom text(MethodEnv* env, uint32_t id) {
    return stringToAtom(bodies::poolString(env, id));
}

inline void goStop(const support::Names& names, Atom clip, Atom frame) {
    callOn(names, clip, multinames::gotoAndStop, {frame});
}

inline void goPlay(const support::Names& names, Atom clip, Atom frame) {
    callOn(names, clip, multinames::gotoAndPlay, {frame});
}

inline void setShown(const support::Names& names, Atom object, bool shown) {
    names.set(object, multinames::visible, shown ? kTrueAtom : kFalseAtom);
}

// prefix + value, as the script's + makes the text.
inline String* joined(MethodFrame* frame, String* prefix, Atom value) {
    return aotConcatStrings(frame, prefix, aotConvertToString(frame, value));
}

inline void traceLine(MethodEnv* env, String* line) {
    const Atom value = stringToAtom(line);
    VantorUtilScript::trace(atomObject(env->scope()->getScope(0)), &value, 1);
}

// value as MovieClip: the clip itself, null for anything else.
inline ScriptObject* asClip(MethodFrame* frame, MethodEnv* env, Atom value) {
    ClassClosure* clipClass = apiClass(env->toplevel(), abcblock::Api::vantor_display_MovieClip::classIndex);
    return atomObject(aotAsTypeLate(frame, value, clipClass->toAtom()));
}

// The child of `container` named `name`, as MovieClip.
inline ScriptObject* namedClip(const support::Names& names, Atom container, Atom name) {
    return asClip(names.frame, names.env, callOn(names, container, multinames::getChildByName, {name}));
}

// Math.random() of the script, from the seeded source.
inline double random(MethodEnv* env) {
    return static_cast<MathClass*>(support::present(env, env->toplevel()->builtinClass(MathClass::kClassId)))
        ->random();
}

}  // namespace abcblock::Main::code::holes
