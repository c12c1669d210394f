/*
 * Makes a call and a construction alike convert their first argument to an int32 atom.
 */
#include "vm/builtins/numbers/IntClass.h"

#include "vm/core/AvmCore.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

IntClass::IntClass(VTable* classVTable) : ClassClosure(classVTable) {
    toplevel()->setBuiltinClass(kClassId, this);
    createVanillaPrototype();
}

Atom IntClass::call(int argc, Atom* argv) {
    return construct(argc, argv);
}

Atom IntClass::construct(int argc, Atom* argv) {
    // argv[1] is read only when argc counts at least one argument.
    if (argc < 1) return intToAtom(0);
    return intToAtom(core()->toInt32(argv[1]));
}

}  // namespace Quenvar
