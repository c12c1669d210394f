#pragma once
// The class object of FileStream: a plain class object whose prototype is a new empty
// Object.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class FileStreamClass : public ClassClosure {
public:
    explicit FileStreamClass(VTable* classVTable);
};

}  // namespace Quenvar
