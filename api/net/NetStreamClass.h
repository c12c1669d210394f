#pragma once
// The class object of NetStream.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class NetStreamClass : public ClassClosure {
public:
    explicit NetStreamClass(VTable* classVTable);
};

}  // namespace Quenvar
