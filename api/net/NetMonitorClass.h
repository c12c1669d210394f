#pragma once
// The class object of NetMonitor: a plain class object whose prototype is a new empty
// Object.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class NetMonitorClass : public ClassClosure {
public:
    explicit NetMonitorClass(VTable* classVTable);
};

}  // namespace Quenvar
