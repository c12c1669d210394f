#pragma once
// The class object of CubeTexture: a plain class closure whose prototype is a new Object.
// Working instances come only from the factories of Context3D.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class CubeTextureClass : public ClassClosure {
public:
    explicit CubeTextureClass(VTable* classVTable);
};

}  // namespace Quenvar
