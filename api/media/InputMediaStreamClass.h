#pragma once
// The class object of InputMediaStream: a plain class object that makes
// InputMediaStreamObject instances; the platform attaches their sources.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class InputMediaStreamClass : public ClassClosure {
public:
    explicit InputMediaStreamClass(VTable* classVTable);
};

}  // namespace Quenvar
