#pragma once
// The class object of ContextMenu: a plain class object whose prototype is a new empty Object.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class ContextMenuClass : public ClassClosure {
public:
    explicit ContextMenuClass(VTable* classVTable);
};

}  // namespace Quenvar
