#pragma once
// The class object of JSON, which has no instances (constructing it is ArgumentError
// 2012): the natives behind JSON.parse and JSON.stringify. The script half checks the
// arguments, prepares the property list and the gap, and applies a reviver; these only
// read and write text.

#include "BuiltinSlotStorage.h"
#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class JSONClass : public ClassClosure {
public:
    static constexpr int kClassId = 35;

    explicit JSONClass(VTable* classVTable);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // ----- natives
    Atom parseCore(String* text);
    // At most one of `props` (an Array of names) and `replacer` is given. Null when the
    // value writes nothing.
    String* stringifySpecializedToString(Atom value, ScriptObject* props, ScriptObject* replacer,
                                         String* gap);

    // The script slots of its class object, where the block's native-class row places them.
    abcblock::Builtin::JSON::statics::Slots m_slots;
};

}  // namespace Quenvar
