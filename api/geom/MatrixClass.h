#pragma once
// The class object of Matrix: a plain class object whose prototype is a new empty Object.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class MatrixClass : public ClassClosure {
public:
    explicit MatrixClass(VTable* classVTable);
};

}  // namespace Quenvar
