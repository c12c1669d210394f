#pragma once
// The class object of StageVideo: scripts cannot make one; the stage's view makes one
// for each of its video planes (StageVideoObject::createStageVideo).

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class StageVideoClass : public ClassClosure {
public:
    explicit StageVideoClass(VTable* classVTable);
};

}  // namespace Quenvar
