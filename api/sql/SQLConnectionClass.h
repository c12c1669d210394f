#pragma once
// The class object of SQLConnection: a plain class object whose prototype is a new empty
// Object.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class SQLConnectionClass : public ClassClosure {
public:
    explicit SQLConnectionClass(VTable* classVTable);
};

}  // namespace Quenvar
