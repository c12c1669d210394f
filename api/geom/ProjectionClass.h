#pragma once
// The class object of the script projection class: a plain class object whose prototype is a
// new empty Object.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class ProjectionClass : public ClassClosure {
public:
    explicit ProjectionClass(VTable* classVTable);
};

}  // namespace Quenvar
