#pragma once
// Steps the hand-written symbol classes' bodies share: reading a class of another game
// block by its name, as a script names it, without binding its block, and the null
// tests compiled code makes before it uses a value.

#include <cstdint>

#include "vm/core/Atom.h"
#include "vm/core/ErrorId.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/Toplevel.h"

namespace gamesymbols {

// The value of the global name `name` (a multiname of the running method's block) as a
// script reads it: the defining script runs first, and a name no script defines is
// ReferenceError 1065.
Quenvar::Atom globalValue(Quenvar::MethodEnv* env, uint32_t name);

// The global name's value as an object about to be used: null is TypeError 1009,
// undefined 1010.
Quenvar::Atom usableGlobal(Quenvar::MethodEnv* env, uint32_t name);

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
