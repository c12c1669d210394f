#pragma once
// An instance of EncryptedLocalStore. Every member of the class is static and scripts
// cannot make one (EncryptedLocalStoreClass), so an instance carries nothing.

#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

class EncryptedLocalStoreObject : public ScriptObject {
public:
    EncryptedLocalStoreObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}
};

}  // namespace Quenvar
