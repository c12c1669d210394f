#pragma once
// The class object of Class. It is its toplevel's Class class object from the moment
// it exists, has a plain Object prototype, and cannot be constructed: classes are made
// by class definitions only.

#include "BuiltinSlotStorage.h"
#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class ClassClass : public ClassClosure {
public:
    explicit ClassClass(VTable* classVTable);

    // TypeError 1115 naming "Class$".
    Atom construct(int argc, Atom* argv) override;

    static ClassClosure* createClassClosure(VTable* classVTable);

public:
    // The script slots of its class object, where the block's native-class row places them.
    abcblock::Builtin::Class::statics::Slots m_slots;
};

}  // namespace Quenvar
