#pragma once
// The class object of RemoteNotifierSubscribeOptions: a plain class object whose
// instances are RemoteNotifierSubscribeOptionsObjects.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class RemoteNotifierSubscribeOptionsClass : public ClassClosure {
public:
    explicit RemoteNotifierSubscribeOptionsClass(VTable* classVTable);
};

}  // namespace Quenvar
