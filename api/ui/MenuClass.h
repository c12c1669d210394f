#pragma once
// The class object of NativeMenu: a plain class object whose prototype is a new empty Object.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class MenuClass : public ClassClosure {
public:
    explicit MenuClass(VTable* classVTable);
};

}  // namespace Quenvar
