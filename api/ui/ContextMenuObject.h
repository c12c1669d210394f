#pragma once
// The native half of a ContextMenu: a menu, which keeps no items.

#include "api/ui/MenuObject.h"

namespace Quenvar {

class ContextMenuObject : public MenuObject {
public:
    ContextMenuObject(VTable* vtable, ScriptObject* delegate);
};

}  // namespace Quenvar
