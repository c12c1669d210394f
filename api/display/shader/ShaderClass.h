#pragma once
// The class object of Shader: a plain class closure whose prototype is a new Object.
// Scripts make Shaders with new.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class ShaderClass : public ClassClosure {
public:
    explicit ShaderClass(VTable* classVTable);
};

}  // namespace Quenvar
