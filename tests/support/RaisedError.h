#pragma once
// What a test learns of a script error. `raisedBy` runs a body that must throw a script
// value, catches it the way engine code does (the exception frame restores the core's
// chains) and hands the thrown atom to the caller's `describe`, since each test world
// has its own error objects.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "vm/core/AvmCore.h"
#include "vm/runtime/Exception.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/ScriptThrow.h"

namespace Quenvar {

struct Raised {
    int classId = -1;  // the builtin class id of the error's class; -1 for none of them
    int32_t errorId = 0;
    std::string message;
};

template <class Body, class Describe>
Raised raisedBy(AvmCore* core, Body&& body, Describe&& describe) {
    ExceptionFrame frame(core);
    try {
        body();
    } catch (const ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        return describe(core->currentException->atom);
    }
    ADD_FAILURE() << "nothing was thrown";
    return {};
}

}  // namespace Quenvar
