#pragma once
// The class object of ByteArray. New instances take their object encoding from the
// class's defaultObjectEncoding (3 when the class is made; the setter does not check
// the value) and are then offered to the toplevel, which may point them at an
// embedded data asset.

#include <cstdint>

#include "BuiltinSlotStorage.h"
#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class ByteArrayClass : public ClassClosure {
public:
    static constexpr int kClassId = 54;

    explicit ByteArrayClass(VTable* classVTable);

    // ----- natives
    uint32_t get_defaultObjectEncoding();
    void set_defaultObjectEncoding(uint32_t version);

    static ByteArrayClass* of(Toplevel* toplevel);

private:
    static ScriptObject* createByteArrayObjectProc(ScriptObject* classObject);

public:
    // The script slots of its class object, where the block's native-class row places them.
    abcblock::Builtin::vantor_utils_ByteArray::statics::Slots m_slots;
};

}  // namespace Quenvar
