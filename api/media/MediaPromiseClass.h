#pragma once
// The class object of MediaPromise; only the platform makes promises.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class MediaPromiseClass : public ClassClosure {
public:
    explicit MediaPromiseClass(VTable* classVTable);
};

}  // namespace Quenvar
