#pragma once
// The class object of Loader: a plain class object whose prototype is a new empty
// Object, making LoaderObject instances.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class LoaderClass : public ClassClosure {
public:
    explicit LoaderClass(VTable* classVTable);
};

}  // namespace Quenvar
