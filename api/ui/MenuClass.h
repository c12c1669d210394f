#pragma once
// The class object of NativeMenu: a plain class object whose prototype is a new empty
// Object. Menus belong to the root player: making one elsewhere (a worker's core) is
// IllegalOperationError 3731.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class MenuClass : public ClassClosure {
public:
    explicit MenuClass(VTable* classVTable);

    // IllegalOperationError 3731 unless `classObject` runs in the root player.
    static void refuseOutsideTheRootPlayer(ScriptObject* classObject);

private:
    static ScriptObject* createMenuInstance(ScriptObject* classObject);
};

}  // namespace Quenvar
