#pragma once
// The class object of Clipboard. Clipboards belong to the root player: making one in a
// worker (or in a player another player made) is IllegalOperationError 3731, before
// anything is made. The general clipboard is made on first use, a Clipboard whose private
// store is replaced by the system's, and kept by the class; elsewhere the answer is null.

#include "ApiSlotStorage.h"
#include "base/memory/GCMember.h"
#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class ClipboardObject;

class ClipboardClass : public ClassClosure {
public:
    explicit ClipboardClass(VTable* classVTable);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // ----- natives
    ClipboardObject* get_generalClipboard();

    // The script slots of the class object, where the block's native-class row places them.
    abcblock::Api::vantor_desktop_Clipboard::statics::Slots m_slots;
    // gcTrace names m_slots.

private:
    static ScriptObject* createClipboardInstance(ScriptObject* classObject);

    Zunder::RCMember<ClipboardObject> m_generalClipboard;
    // gcTrace names m_generalClipboard.
};

}  // namespace Quenvar
