#pragma once
// The class object of FileFilter: a plain class object whose prototype is a new empty
// Object.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class FileFilterClass : public ClassClosure {
public:
    explicit FileFilterClass(VTable* classVTable);
};

}  // namespace Quenvar
