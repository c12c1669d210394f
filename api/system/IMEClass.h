#pragma once
// The class object of IME and its instance. Only native code makes the instance
// (`makeInstance`, for System.ime); a script's `new IME()` is refused. The instance, an
// event dispatcher with no target, registers itself with the player's toplevel, which
// hands it the platform's IME events.

#include "api/events/EventDispatcherObject.h"
#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class IMEObject : public EventDispatcherObject {
public:
    IMEObject(VTable* vtable, ScriptObject* delegate);
};

class IMEClass : public ClassClosure {
public:
    explicit IMEClass(VTable* classVTable);
    ScriptObject* makeInstance();

private:
    static ScriptObject* createIMEInstance(ScriptObject* classObject);
    bool m_making = false;
};

}  // namespace Quenvar
