#pragma once
// The class object of Timer: a plain class object whose prototype is a new empty Object.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class TimerClass : public ClassClosure {
public:
    explicit TimerClass(VTable* classVTable);
};

}  // namespace Quenvar
