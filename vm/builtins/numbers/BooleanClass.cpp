#include "vm/builtins/numbers/BooleanClass.h"

#include "vm/core/AvmCore.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

BooleanClass::BooleanClass(VTable* classVTable) : ClassClosure(classVTable) {
    toplevel()->setBuiltinClass(kClassId, this);
    createVanillaPrototype();
}

Atom BooleanClass::call(int argc, Atom* argv) {
    return construct(argc, argv);
}

// Boolean() is false; calling and constructing both give a Boolean value, not an
// object.
Atom BooleanClass::construct(int argc, Atom* argv) {
    return boolToAtom(argc >= 1 && AvmCore::toBoolean(argv[1]));
}

}  // namespace Quenvar
