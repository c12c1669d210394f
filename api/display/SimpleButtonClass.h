#pragma once
// The class object of SimpleButton: a plain class object whose prototype is a new empty
// Object. Its instances build their states once made, so that a failure of the records
// leaves no half-made object behind.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class SimpleButtonClass : public ClassClosure {
public:
    explicit SimpleButtonClass(VTable* classVTable);

private:
    static ScriptObject* createWithStates(ScriptObject* classObject);
};

}  // namespace Quenvar
