#pragma once
// The native half of an AVM1Movie, the script face of a movie whose scripts are of the
// older generation. Its natives would carry calls between the two script worlds; this
// platform has no such transport, so the bridge reports itself unavailable and its two
// operations do nothing. The script half keeps the callback table (`m_slots`).

#include "ApiSlotStorage.h"
#include "api/display/DisplayObject.h"

namespace Quenvar {

class AVM1MovieObject : public DisplayObject {
public:
    AVM1MovieObject(VTable* vtable, ScriptObject* delegate) : DisplayObject(vtable, delegate) {}
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // ----- natives
    bool get__interopAvailable() { return false; }
    void _callAS2(String* /*functionName*/, ScriptObject* /*arguments*/) {}
    void _setCallAS3(ScriptObject* /*handler*/) {}

    abcblock::Api::vantor_display_AVM1Movie::instance::Slots m_slots;
    // gcTrace names m_slots.
};

}  // namespace Quenvar
