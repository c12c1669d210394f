#pragma once
// The class object of NativeWindow: a plain class object whose prototype is a new empty
// Object. Windows belong to the main player: creating one in a worker is
// IllegalOperationError 3731, before anything is made.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class WindowClass : public ClassClosure {
public:
    // The privilege a further window asks of the host.
    static constexpr const char* kWindowPrivilege = "window";

    explicit WindowClass(VTable* classVTable);

private:
    static ScriptObject* createWindowInstance(ScriptObject* classObject);
};

}  // namespace Quenvar
