#pragma once
// The native half of a KeyboardEvent: the event, the character code and the four
// modifier flags the key dispatch fills, then the script slots of the key code, the key
// location and the control-key flag. The accessors store and read values unchanged.

#include <cstdint>

#include "ApiSlotStorage.h"
#include "api/events/EventObject.h"

namespace Quenvar {

class KeyboardEventObject : public EventObject {
public:
    KeyboardEventObject(VTable* vtable, ScriptObject* delegate);

    // ----- natives
    uint32_t get_charCode() { return m_charCode; }
    void set_charCode(uint32_t charCode) { m_charCode = charCode; }
    bool get_ctrlKey() { return m_ctrlKey; }
    void set_ctrlKey(bool down) { m_ctrlKey = down; }
    bool get_altKey() { return m_altKey; }
    void set_altKey(bool down) { m_altKey = down; }
    bool get_shiftKey() { return m_shiftKey; }
    void set_shiftKey(bool down) { m_shiftKey = down; }
    bool get_commandKey() { return m_commandKey; }
    void set_commandKey(bool down) { m_commandKey = down; }
    void updateAfterEvent() { requestUpdateAfterEvent(); }

    // The script slots of the instance, where the block's native-class row places them;
    // they hold no collected pointer, so the event's own trace covers the object.
    abcblock::Api::vantor_events_KeyboardEvent::instance::Slots m_slots{};

private:
    uint32_t m_charCode = 0;
    bool m_ctrlKey = false;
    bool m_altKey = false;
    bool m_shiftKey = false;
    bool m_commandKey = false;
};

}  // namespace Quenvar
