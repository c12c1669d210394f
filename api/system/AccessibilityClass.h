#pragma once
// The class object of Accessibility. This platform offers no assistive technology:
// accessibility is never active, sending an event is IllegalOperationError 2014, and so
// is updating the properties in the main player; a worker's player has nothing to
// update and returns. Scripts cannot make an instance.

#include <cstdint>

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class AccessibilityClass : public ClassClosure {
public:
    explicit AccessibilityClass(VTable* classVTable);

    // ----- natives
    bool get_active();
    void sendEvent(ScriptObject* source, uint32_t childID, uint32_t eventType, bool nonHTML);
    void updateProperties();
};

}  // namespace Quenvar
