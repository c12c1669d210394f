#pragma once
// The class object of SQLStatement: a plain class object whose prototype is a new empty
// Object.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class SQLStatementClass : public ClassClosure {
public:
    explicit SQLStatementClass(VTable* classVTable);
};

}  // namespace Quenvar
