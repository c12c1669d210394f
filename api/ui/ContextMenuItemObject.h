#pragma once
// The native half of a ContextMenuItem: a menu item whose choice is a "menuItemSelect"
// ContextMenuEvent, neither bubbling nor cancelable, along the item's propagation path.
// The event names the core's current context-menu owner and no mouse target (this
// platform opens no menu under a pointer). Nothing is dispatched while the player is
// gone, closing, shutting down or halted at its resource limit, nor when nothing along
// the path listens; a listener's error is reported as this item's uncaught error. The
// answer is whether a listener prevented the default.

#include "api/ui/MenuItemObject.h"

namespace Quenvar {

class ContextMenuItemObject : public MenuItemObject {
public:
    ContextMenuItemObject(VTable* vtable, ScriptObject* delegate);

    bool dispatchSelect() override;
};

}  // namespace Quenvar
