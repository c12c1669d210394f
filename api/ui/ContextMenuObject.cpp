#include "api/ui/ContextMenuObject.h"

namespace Quenvar {

ContextMenuObject::ContextMenuObject(VTable* vtable, ScriptObject* delegate) : MenuObject(vtable, delegate) {}

}  // namespace Quenvar
