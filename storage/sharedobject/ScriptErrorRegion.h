#pragma once
// Decoding and encoding outside data raise script errors; the shared objects take such an
// error as a refusal of the data, never as a script's exception.

#include "vm/core/AvmCore.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/ScriptThrow.h"

namespace storage {

// Runs `body` inside a script try region; false when it raised a script error.
template <class Body>
bool runCatchingScriptErrors(Quenvar::AvmCore* core, Body&& body) {
    Quenvar::ExceptionFrame frame(core);
    try {
        body();
        return true;
    } catch (const Quenvar::ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        return false;
    }
}

}  // namespace storage
