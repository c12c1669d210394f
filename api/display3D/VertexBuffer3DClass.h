#pragma once
// The class object of VertexBuffer3D: a plain class closure whose prototype is a new Object.
// Working instances come only from the factories of Context3D.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class VertexBuffer3DClass : public ClassClosure {
public:
    explicit VertexBuffer3DClass(VTable* classVTable);
};

}  // namespace Quenvar
