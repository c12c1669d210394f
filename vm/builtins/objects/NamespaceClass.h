#pragma once
// The class object of Namespace. Constructed with no argument it gives the public
// namespace with the empty URI; with one, the namespace the core makes of the value;
// with a prefix and a URI, that pair, where a prefix without a URI is TypeError 1098.
// Called with one namespace it gives that namespace back; any other call constructs.

#include "BuiltinSlotStorage.h"
#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class NamespaceClass : public ClassClosure {
public:
    explicit NamespaceClass(VTable* classVTable);

    Atom call(int argc, Atom* argv) override;
    Atom construct(int argc, Atom* argv) override;

public:
    // The script slots of its class object, where the block's native-class row places them.
    abcblock::Builtin::Namespace::statics::Slots m_slots;
};

}  // namespace Quenvar
