#pragma once
// The class object of ShaderInput: a plain class closure whose prototype is a new Object.
// Scripts may make ShaderInputs, but those a program describes come from the native side.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class ShaderInputClass : public ClassClosure {
public:
    explicit ShaderInputClass(VTable* classVTable);
};

}  // namespace Quenvar
