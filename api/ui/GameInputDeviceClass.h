#pragma once
// The class object of GameInputDevice: a plain class object whose prototype is a new
// empty Object, holding MAX_BUFFER_SIZE in its script slot. Scripts cannot construct a
// device (Error 2012): GameInput makes them when the platform announces a controller.

#include "ApiSlotStorage.h"
#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class GameInputDeviceClass : public ClassClosure {
public:
    explicit GameInputDeviceClass(VTable* classVTable);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // The script slots of the class object, where the block's native-class row places them.
    abcblock::Api::vantor_ui_GameInputDevice::statics::Slots m_slots;
    // gcTrace names m_slots.
};

}  // namespace Quenvar
