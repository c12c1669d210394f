#pragma once
// The class object of Shape: a plain class object whose prototype is a new empty Object.

#include "api/display/DisplayObjectClass.h"

namespace Quenvar {

class ShapeClass : public ClassClosure {
public:
    explicit ShapeClass(VTable* classVTable);
};

}  // namespace Quenvar
