#pragma once
// The class object of ShaderJob: a plain class closure whose prototype is a new Object.
// Scripts make ShaderJobs with new.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class ShaderJobClass : public ClassClosure {
public:
    explicit ShaderJobClass(VTable* classVTable);
};

}  // namespace Quenvar
