#pragma once
// The class object of Trace, whose static natives read and set the method-trace
// settings of the VM core that runs the caller: a level for the file and one for the
// listener (a target of 2 or more names the listener, any other the file), and the
// listener function.

#include <cstdint>

#include "ApiSlotStorage.h"
#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class TraceClass : public ClassClosure {
public:
    explicit TraceClass(VTable* classVTable);

    // ----- natives
    Atom setLevel(int32_t level, int32_t target);
    int32_t getLevel(int32_t target);
    // Null or undefined clears the listener; any other object must be a Function
    // (ArgumentError 1508).
    Atom setListener(Atom function);
    ScriptObject* getListener();

    // The script slots of the class object (the level and target constants), where the
    // block's native-class row places them; they hold no references.
    abcblock::Api::vantor_trace_Trace::statics::Slots m_slots;
};

}  // namespace Quenvar
