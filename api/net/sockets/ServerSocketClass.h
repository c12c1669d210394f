#pragma once
// The class object of ServerSocket: it makes ServerSocketObject instances and answers
// whether the application may listen.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class ServerSocketClass : public ClassClosure {
public:
    explicit ServerSocketClass(VTable* classVTable);

    // Applications of SWF version above 30.
    bool get_isSupported();
};

}  // namespace Quenvar
