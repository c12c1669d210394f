#include "api/ui/ContextMenuItemObject.h"

namespace Quenvar {

ContextMenuItemObject::ContextMenuItemObject(VTable* vtable, ScriptObject* delegate)
    : MenuItemObject(vtable, delegate) {}

}  // namespace Quenvar
