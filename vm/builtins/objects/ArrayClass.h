#pragma once
// The makers of Array instances used across the engine. Until class objects exist they
// take the instance VTable of the type and the prototype the instances delegate to.

#include <cstdint>

#include "core/Atom.h"

namespace Quenvar {

class ArrayObject;
class ScriptObject;
class SemiSealedArrayObject;
class VTable;

class ArrayClass {
public:
    // An empty dense array with room for `capacity` elements.
    static ArrayObject* newArray(VTable* instanceVTable, ScriptObject* prototype, uint32_t capacity = 0);
    // A dense array holding the `count` values at indexes 0 .. count - 1.
    static ArrayObject* newArrayFromValues(VTable* instanceVTable, ScriptObject* prototype, const Atom* values,
                                           uint32_t count);
    // The instance of a type that is not dynamic and whose code runs without
    // compatibility bit 16.
    static SemiSealedArrayObject* newSemiSealedArray(VTable* instanceVTable, ScriptObject* prototype);
};

}  // namespace Quenvar
