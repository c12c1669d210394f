#pragma once
// The class object of NativeMenuItem: a plain class object whose prototype is a new empty Object.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class MenuItemClass : public ClassClosure {
public:
    explicit MenuItemClass(VTable* classVTable);
};

}  // namespace Quenvar
