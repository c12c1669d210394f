/*
 * Gives the unsigned 32-bit integer atom of the first argument, with call and construct sharing
 * one conversion.
 */
#include "vm/builtins/numbers/UIntClass.h"

#include <cstdint>

#include "vm/core/AvmCore.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

UIntClass::UIntClass(VTable* classVTable) : ClassClosure(classVTable) {
    toplevel()->setBuiltinClass(kClassId, this);
    createVanillaPrototype();
}

Atom UIntClass::call(int argc, Atom* argv) {
    return construct(argc, argv);
}

// ToUint32 is ToInt32's bit pattern read as unsigned.
Atom UIntClass::construct(int argc, Atom* argv) {
    if (argc < 1) return intToAtom(0);
    // An argument of -1 becomes int32 -1, then 4294967295 after the cast.
    return uintToAtom(uint32_t(core()->toInt32(argv[1])));
}

}  // namespace Quenvar
