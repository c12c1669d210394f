#pragma once
// The class object of Bitmap: a plain class object whose prototype is a new empty
// Object. Its instances take their node once made, so that a refusal (a placed node of
// another kind) leaves no half-made object behind.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class BitmapClass : public ClassClosure {
public:
    explicit BitmapClass(VTable* classVTable);

private:
    static ScriptObject* createWithNode(ScriptObject* classObject);
};

}  // namespace Quenvar
