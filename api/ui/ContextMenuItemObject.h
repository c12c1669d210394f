#pragma once
// The native half of a ContextMenuItem: a menu item, which keeps no state.

#include "api/ui/MenuItemObject.h"

namespace Quenvar {

class ContextMenuItemObject : public MenuItemObject {
public:
    ContextMenuItemObject(VTable* vtable, ScriptObject* delegate);
};

}  // namespace Quenvar
