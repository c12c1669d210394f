#pragma once
// The class object of StageTextInitOptions: a plain class object making
// StageTextInitOptionsObject instances.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class StageTextInitOptionsClass : public ClassClosure {
public:
    explicit StageTextInitOptionsClass(VTable* classVTable);
};

}  // namespace Quenvar
