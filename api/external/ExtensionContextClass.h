#pragma once
// The class object of ExtensionContext: it makes contexts for the extensions registered
// with the process (CoreGlobals::extensions).

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class ExtensionContextObject;

class ExtensionContextClass : public ClassClosure {
public:
    explicit ExtensionContextClass(VTable* classVTable);

    // ----- natives
    // Null when no extension has the id, when it cannot be loaded, or when the player has
    // no registry of asynchronous operations to carry the context's status events.
    ExtensionContextObject* _createExtensionContext(String* extensionID, String* contextType);
};

}  // namespace Quenvar
