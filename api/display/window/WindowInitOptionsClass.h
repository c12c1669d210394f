#pragma once
// The class object of NativeWindowInitOptions: a plain class object whose prototype is a
// new empty Object.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class WindowInitOptionsClass : public ClassClosure {
public:
    explicit WindowInitOptionsClass(VTable* classVTable);
};

}  // namespace Quenvar
