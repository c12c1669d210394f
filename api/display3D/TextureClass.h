#pragma once
// The class object of Texture: a plain class closure whose prototype is a new Object.
// Working instances come only from the factories of Context3D.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class TextureClass : public ClassClosure {
public:
    explicit TextureClass(VTable* classVTable);
};

}  // namespace Quenvar
