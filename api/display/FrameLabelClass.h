#pragma once
// The class object of FrameLabel: a plain class object whose prototype is a new empty
// Object.

#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

class FrameLabelClass : public ClassClosure {
public:
    explicit FrameLabelClass(VTable* classVTable);
};

}  // namespace Quenvar
