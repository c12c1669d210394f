#pragma once
// The class object of JSClipboard. Scripts cannot make one (ArgumentError 2012); the
// engine makes them for HTML content's copy, paste and drag operations with `create`,
// which runs the script constructor. The class's static slots hold the type names and
// the drop-effect names.

#include "ApiSlotStorage.h"
#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class ClipboardObject;

class JSClipboardClass : public ClassClosure {
public:
    explicit JSClipboardClass(VTable* classVTable);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // A new JSClipboard over `clipboard` (a new Clipboard when null) with the drag
    // options `dragOptions` (new ones when null and for dragging).
    ScriptObject* create(bool writable, bool forDragging, ClipboardObject* clipboard,
                         ScriptObject* dragOptions);

    // The script slots of the class object, where the block's native-class row places them.
    abcblock::Api::vantor_desktop_JSClipboard::statics::Slots m_slots;
    // gcTrace names m_slots.
};

}  // namespace Quenvar
