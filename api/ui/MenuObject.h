#pragma once
// The native half of a NativeMenu: an event dispatcher and nothing more: this platform shows no menus, so a
// menu keeps no items.

#include "api/events/EventDispatcherObject.h"

namespace Quenvar {

class MenuObject : public EventDispatcherObject {
public:
    MenuObject(VTable* vtable, ScriptObject* delegate);
};

}  // namespace Quenvar
