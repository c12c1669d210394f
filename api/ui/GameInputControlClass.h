#pragma once
// The class object of GameInputControl: a plain class object whose prototype is a new
// empty Object. Scripts cannot construct a control (Error 2012); a device makes them on
// request.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class GameInputControlClass : public ClassClosure {
public:
    explicit GameInputControlClass(VTable* classVTable);
};

}  // namespace Quenvar
