#pragma once
// The class object of ShaderParameter: a plain class closure whose prototype is a new Object.
// Scripts may make ShaderParameters, but those a program describes come from the native side.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class ShaderParameterClass : public ClassClosure {
public:
    explicit ShaderParameterClass(VTable* classVTable);
};

}  // namespace Quenvar
