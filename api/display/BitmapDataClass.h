#pragma once
// The class object of BitmapData: a plain class object whose prototype is a new empty
// Object.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class BitmapDataClass : public ClassClosure {
public:
    explicit BitmapDataClass(VTable* classVTable);
};

}  // namespace Quenvar
