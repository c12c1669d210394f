#include "api/ui/MenuObject.h"

namespace Quenvar {

MenuObject::MenuObject(VTable* vtable, ScriptObject* delegate) : EventDispatcherObject(vtable, delegate) {}

}  // namespace Quenvar
