#pragma once
// The class object of Responder: a plain class object whose prototype is a new empty
// Object.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class ResponderClass : public ClassClosure {
public:
    explicit ResponderClass(VTable* classVTable);
};

}  // namespace Quenvar
