#pragma once
// The class object of ColorTransform: a plain class object whose prototype is a new empty Object.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class ColorTransformClass : public ClassClosure {
public:
    explicit ColorTransformClass(VTable* classVTable);
};

}  // namespace Quenvar
