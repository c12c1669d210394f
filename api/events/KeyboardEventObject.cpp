#include "api/events/KeyboardEventObject.h"

namespace Quenvar {

KeyboardEventObject::KeyboardEventObject(VTable* vtable, ScriptObject* delegate)
    : EventObject(vtable, delegate) {}

}  // namespace Quenvar
