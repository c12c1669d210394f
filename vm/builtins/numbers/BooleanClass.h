#pragma once
// The class object of the script class Boolean. Called or constructed it gives
// ToBoolean of its first argument (false without one).

#include "BuiltinSlotStorage.h"
#include "vm/core/Atom.h"
#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class BooleanClass : public ClassClosure {
public:
    static constexpr int kClassId = 4;

    // Registers itself with its toplevel and takes a plain prototype.
    explicit BooleanClass(VTable* classVTable);

    // As construct: a call converts rather than checks.
    Atom call(int argc, Atom* argv) override;
    // argv[1] is the first argument.
    Atom construct(int argc, Atom* argv) override;

public:
    // The script slots of its class object, where the block's native-class row places them.
    abcblock::Builtin::Boolean::statics::Slots m_slots;
};

}  // namespace Quenvar
