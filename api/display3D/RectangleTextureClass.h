#pragma once
// The class object of RectangleTexture: a plain class closure whose prototype is a new Object.
// Working instances come only from the factories of Context3D.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class RectangleTextureClass : public ClassClosure {
public:
    explicit RectangleTextureClass(VTable* classVTable);
};

}  // namespace Quenvar
