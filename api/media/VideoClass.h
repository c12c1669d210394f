#pragma once
// The class object of Video: a plain class object whose prototype is a new empty Object.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class VideoClass : public ClassClosure {
public:
    explicit VideoClass(VTable* classVTable);
};

}  // namespace Quenvar
