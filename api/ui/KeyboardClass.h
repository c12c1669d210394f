#pragma once
// The class object of Keyboard: its static slots hold the key names, key characters,
// the array of key names and the key codes, which the class initializer stores; its
// natives report the keyboard as the platform player sees it (no hardware toggle state,
// no physical keyboard and a virtual one on this device) and whether the running code
// may read the last key pressed. A core that is no player's core reports no keyboard
// state and no recorded key.

#include "ApiSlotStorage.h"
#include "vm/runtime/ClassClosure.h"

namespace coreplayer {
class CorePlayer;
}

namespace Quenvar {

class String;

class KeyboardClass : public ClassClosure {
public:
    // Key codes of the keys whose toggle state `capsLock` and `numLock` read.
    static constexpr int32_t kCapsLockKeyCode = 20;
    static constexpr int32_t kNumLockKeyCode = 144;

    explicit KeyboardClass(VTable* classVTable);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // ----- natives
    bool get_capsLock();
    bool get_numLock();
    // True before any key was recorded; then whether the running code may reach the
    // content the last key went to. SecurityError 2000 without running code.
    bool isAccessible();
    String* get_physicalKeyboardType();
    bool get_hasVirtualKeyboard();

    // The script slots of the class object, where the block's native-class row places them.
    abcblock::Api::vantor_ui_Keyboard::statics::Slots m_slots;
    // gcTrace names m_slots.

private:
    coreplayer::CorePlayer* player();
};

}  // namespace Quenvar
