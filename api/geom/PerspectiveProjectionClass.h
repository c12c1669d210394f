#pragma once
// The class object of PerspectiveProjection: a plain class object whose prototype is a
// new empty Object.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class PerspectiveProjectionClass : public ClassClosure {
public:
    explicit PerspectiveProjectionClass(VTable* classVTable);
};

}  // namespace Quenvar
