#pragma once
// The class object of FileReference: a plain class object whose prototype is a new empty
// Object.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class FileReferenceClass : public ClassClosure {
public:
    explicit FileReferenceClass(VTable* classVTable);
};

}  // namespace Quenvar
