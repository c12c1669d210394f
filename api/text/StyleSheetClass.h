#pragma once
// The class object of StyleSheet: a plain class object whose prototype is a new empty
// Object; it makes StyleSheetObject instances.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class StyleSheetClass : public ClassClosure {
public:
    explicit StyleSheetClass(VTable* classVTable);
};

}  // namespace Quenvar
