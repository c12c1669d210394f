#pragma once
// The class object of the script VM's LocalConnection: a plain class object whose
// prototype is a new empty Object. The class itself is script code (LocalConnection.decl).

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class LocalConnectionClass : public ClassClosure {
public:
    explicit LocalConnectionClass(VTable* classVTable);
};

}  // namespace Quenvar
