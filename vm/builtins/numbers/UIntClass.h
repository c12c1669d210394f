#pragma once
// The class object of the script class uint. Called or constructed it gives the integer
// atom of ToUint32 of its first argument (0 without one).

#include "BuiltinSlotStorage.h"
#include "vm/core/Atom.h"
#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class UIntClass : public ClassClosure {
public:
    static constexpr int kClassId = 7;

    // Registers itself with its toplevel and takes a plain prototype.
    explicit UIntClass(VTable* classVTable);

    // As construct: a call converts rather than checks.
    Atom call(int argc, Atom* argv) override;
    // argv[1] is the first argument.
    Atom construct(int argc, Atom* argv) override;

public:
    // The script slots of its class object, where the block's native-class row places them.
    abcblock::Builtin::uint::statics::Slots m_slots;
};

}  // namespace Quenvar
