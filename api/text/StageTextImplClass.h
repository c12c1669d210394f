#pragma once
// The class object of StageTextImpl. Scripts cannot construct one (ArgumentError 2012);
// a StageText makes its own through `createImpl`, which runs the script constructor.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class StageTextImplObject;

class StageTextImplClass : public ClassClosure {
public:
    explicit StageTextImplClass(VTable* classVTable);
    StageTextImplObject* createImpl();
};

}  // namespace Quenvar
