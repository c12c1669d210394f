#pragma once
// The class object of DisplayObjectContainer: a plain class object whose prototype is a
// new empty Object. DisplayObjectContainer itself cannot be instantiated (ArgumentError
// 2012).

#include "api/display/DisplayObjectClass.h"

namespace Quenvar {

class ContainerClass : public ClassClosure {
public:
    explicit ContainerClass(VTable* classVTable);
};

}  // namespace Quenvar
