#pragma once
// The class object of LoaderInfo: a plain class object whose prototype is a new empty
// Object. Scripts cannot construct a LoaderInfo; the engine makes them.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class LoaderInfoClass : public ClassClosure {
public:
    explicit LoaderInfoClass(VTable* classVTable);
};

}  // namespace Quenvar
