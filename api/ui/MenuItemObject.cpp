#include "api/ui/MenuItemObject.h"

namespace Quenvar {

MenuItemObject::MenuItemObject(VTable* vtable, ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate) {}

}  // namespace Quenvar
