#pragma once
// The class object of URLStream: a plain class object that makes URLStreamObject
// instances.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class URLStreamClass : public ClassClosure {
public:
    explicit URLStreamClass(VTable* classVTable);
};

}  // namespace Quenvar
