#pragma once
// The class object of ContextMenuItem: a plain class object whose prototype is a new
// empty Object. Items belong to the root player: making one elsewhere is
// IllegalOperationError 3731.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class ContextMenuItemClass : public ClassClosure {
public:
    explicit ContextMenuItemClass(VTable* classVTable);

private:
    static ScriptObject* createContextMenuItemInstance(ScriptObject* classObject);
};

}  // namespace Quenvar
