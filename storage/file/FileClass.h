#pragma once
// The class object of File: a plain class object whose prototype is a new empty Object.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class FileClass : public ClassClosure {
public:
    explicit FileClass(VTable* classVTable);
};

}  // namespace Quenvar
