#pragma once
// Steps the hand-written symbol classes' bodies share: reading a class of another game
// block by its name, as a script names it, without binding its block, and the null
// tests compiled code makes before it uses a value.

#include <cstdint>

#include "vm/core/Atom.h"
#include "vm/core/ErrorId.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {
class String;
}

namespace gamesymbols {

// The value of the global name `name` (a multiname of the running method's block) as a
// script reads it: the defining script runs first, and a name no script defines is
// ReferenceError 1065.
Quenvar::Atom globalValue(Quenvar::MethodEnv* env, uint32_t name);

// The global name's value as an object about to be used: null is TypeError 1009,
// undefined 1010.
Quenvar::Atom usableGlobal(Quenvar::MethodEnv* env, uint32_t name);

// The static `name` (a string of the running method's block) of
// vantor.system.Capabilities; a class object missing is TypeError 1009.
Quenvar::Atom capability(Quenvar::MethodEnv* env, uint32_t name);

// The device test of myData and the splash: a lower-case operating-system string that
// names "ipad2," is a standard screen; any other a high-resolution one, with the trace
// line "device not detected" when it does not name "ipad3," either. The strings are
// the running block's.
struct DeviceStrings {
    uint32_t ipad2;
    uint32_t ipad3;
    uint32_t notDetected;
};
bool highResolutionDevice(Quenvar::MethodEnv* env, Quenvar::String* os, const DeviceStrings& strings);

// The method `name` (a multiname of the running method's block) bound to `self`: every
// read gives the same listener.
Quenvar::ScriptObject* boundMethod(Quenvar::MethodEnv* env, Quenvar::ScriptObject* self, uint32_t name);

// The child `name` of `holder` looked up by name, as a script does on an untyped value:
// a null holder is TypeError 1009, an undefined one or a child it lacks 1010.
Quenvar::Atom namedChild(Quenvar::MethodEnv* env, Quenvar::Atom holder, uint32_t name);
inline Quenvar::Atom namedChild(Quenvar::MethodEnv* env, Quenvar::ScriptObject* holder, uint32_t name) {
    return namedChild(env, holder ? holder->toAtom() : Quenvar::kNullObjectAtom, name);
}

// The selectors' hover sound: when getTimer is more than 100 ms past myData.hoverSnd (the
// sum formed without overflow), SFX.playSound("hover", 0, 0.2, 0, 0, 4) plays one of
// hover1 to hover4 and hoverSnd becomes a getTimer read after it. The arguments are the
// running block's multinames of myData, hoverSnd and SFX and its string "hover".
struct HoverNames {
    uint32_t myData;
    uint32_t hoverSnd;
    uint32_t sfx;
    uint32_t hover;
};
void playThrottledHover(Quenvar::MethodEnv* env, const HoverNames& names);

// A value about to be used as an object: null is TypeError 1009, undefined 1010.
inline Quenvar::Atom usable(Quenvar::MethodEnv* env, Quenvar::Atom value) {
    if (Quenvar::isNullOrUndefinedAtom(value)) env->throwNullOrUndefinedError(value);
    return value;
}

// A field or result the code is about to use that holds null is TypeError 1009.
template <typename T>
T* nonNull(Quenvar::MethodEnv* env, T* value) {
    if (!value) env->toplevel()->throwTypeError(Quenvar::ErrorId::NullObjectReference);
    return value;
}

}  // namespace gamesymbols
