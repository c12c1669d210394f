#pragma once
// The class object of InteractiveObject: a plain class object whose prototype is a new
// empty Object. InteractiveObject itself cannot be instantiated (ArgumentError 2012).

#include "api/display/DisplayObjectClass.h"

namespace Quenvar {

class InteractiveObjectClass : public ClassClosure {
public:
    explicit InteractiveObjectClass(VTable* classVTable);
};

}  // namespace Quenvar
