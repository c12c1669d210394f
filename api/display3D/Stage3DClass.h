#pragma once
// The class object of Stage3D: a plain class closure whose prototype is a new Object.
// Scripts reach working Stage3D objects only through `stage.stage3Ds`.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class Stage3DClass : public ClassClosure {
public:
    explicit Stage3DClass(VTable* classVTable);
};

}  // namespace Quenvar
