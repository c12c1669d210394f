#pragma once
// The class object of EventDispatcher: a plain class object whose prototype is a new
// empty Object.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class EventDispatcherClass : public ClassClosure {
public:
    explicit EventDispatcherClass(VTable* classVTable);
};

}  // namespace Quenvar
