#pragma once
// The native half of a NativeMenuItem: an event dispatcher and nothing more: an item of a menu that is never
// shown keeps no state.

#include "api/events/EventDispatcherObject.h"

namespace Quenvar {

class MenuItemObject : public EventDispatcherObject {
public:
    MenuItemObject(VTable* vtable, ScriptObject* delegate);
};

}  // namespace Quenvar
