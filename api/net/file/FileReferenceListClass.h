#pragma once
// The class object of FileReferenceList: a plain class object whose prototype is a new
// empty Object.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class FileReferenceListClass : public ClassClosure {
public:
    explicit FileReferenceListClass(VTable* classVTable);
};

}  // namespace Quenvar
