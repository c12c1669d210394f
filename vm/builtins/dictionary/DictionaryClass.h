#pragma once
// The class object of Dictionary. Its instances keep their property table behind a
// pointer (the type's table-through-pointer flag), which lets each choose a table that
// holds its keys weakly.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class DictionaryClass : public ClassClosure {
public:
    explicit DictionaryClass(VTable* classVTable);
};

}  // namespace Quenvar
