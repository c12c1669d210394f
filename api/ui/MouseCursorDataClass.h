#pragma once
// The class object of MouseCursorData, a plain class object whose prototype is a new
// empty Object.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class MouseCursorDataClass : public ClassClosure {
public:
    explicit MouseCursorDataClass(VTable* classVTable);
};

}  // namespace Quenvar
