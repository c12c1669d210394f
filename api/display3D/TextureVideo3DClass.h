#pragma once
// The class object of VideoTexture: a plain class closure whose prototype is a new
// Object. Working instances come only from the factory of Context3D.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class TextureVideo3DClass : public ClassClosure {
public:
    explicit TextureVideo3DClass(VTable* classVTable);
};

}  // namespace Quenvar
