#pragma once
// The class object of ContextMenuItem: a plain class object whose prototype is a new empty Object.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class ContextMenuItemClass : public ClassClosure {
public:
    explicit ContextMenuItemClass(VTable* classVTable);
};

}  // namespace Quenvar
