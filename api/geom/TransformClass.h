#pragma once
// The class object of Transform: a plain class object whose prototype is a new empty
// Object.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class TransformClass : public ClassClosure {
public:
    explicit TransformClass(VTable* classVTable);
};

}  // namespace Quenvar
