#pragma once
// The class object of FilePromiseWrapper: its instances carry the wrapper's script slots
// beside a native half that keeps nothing on this platform.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class FilePromiseWrapperClass : public ClassClosure {
public:
    explicit FilePromiseWrapperClass(VTable* classVTable);
};

}  // namespace Quenvar
