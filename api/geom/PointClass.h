#pragma once
// The class object of Point: a plain class object whose prototype is a new empty Object.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class PointClass : public ClassClosure {
public:
    explicit PointClass(VTable* classVTable);
};

}  // namespace Quenvar
