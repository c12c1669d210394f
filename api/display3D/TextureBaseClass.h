#pragma once
// The class object of TextureBase: a plain class closure whose prototype is a new Object.
// Working instances come only from the factories of Context3D.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class TextureBaseClass : public ClassClosure {
public:
    explicit TextureBaseClass(VTable* classVTable);
};

}  // namespace Quenvar
