#pragma once
// The class object of RemoteNotifier: a plain class object whose instances are
// RemoteNotifierObjects; `supportedNotificationStyles` asks the platform player.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class RemoteNotifierClass : public ClassClosure {
public:
    explicit RemoteNotifierClass(VTable* classVTable);

    // ----- natives
    // A new Vector of String of the platform's style names; empty without a player.
    ScriptObject* get_supportedNotificationStyles();
};

}  // namespace Quenvar
