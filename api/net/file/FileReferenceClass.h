#pragma once
// The class object of FileReference: a plain class object whose prototype is a new empty
// Object, and the storage permission's status that its files need.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class FileReferenceClass : public ClassClosure {
public:
    explicit FileReferenceClass(VTable* classVTable);

    String* get_permissionStatus();
};

}  // namespace Quenvar
