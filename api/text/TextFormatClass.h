#pragma once
// The class object of TextFormat: a plain class object whose prototype is a new empty
// Object; it makes TextFormatObject instances.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class TextFormatClass : public ClassClosure {
public:
    explicit TextFormatClass(VTable* classVTable);
};

}  // namespace Quenvar
