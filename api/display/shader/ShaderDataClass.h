#pragma once
// The class object of ShaderData: a plain class closure whose prototype is a new Object.
// A ShaderData is made from a Shader's byte code.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class ShaderDataClass : public ClassClosure {
public:
    explicit ShaderDataClass(VTable* classVTable);
};

}  // namespace Quenvar
