#pragma once
// The class object of Rectangle: a plain class object whose prototype is a new empty Object.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class RectangleClass : public ClassClosure {
public:
    explicit RectangleClass(VTable* classVTable);
};

}  // namespace Quenvar
