#pragma once
// The class object of Context3D: a plain class closure whose prototype is a new Object.
// Working contexts come only from a Stage3D's request.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class Context3DClass : public ClassClosure {
public:
    explicit Context3DClass(VTable* classVTable);

    // ----- natives
    bool get_supportsVideoTexture() const { return true; }
};

}  // namespace Quenvar
