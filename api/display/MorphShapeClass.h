#pragma once
// The class object of MorphShape: a plain class object whose prototype is a new empty
// Object. A MorphShape is made only while the player wraps a placed node in its script
// object (`PlayerAvmCore::nodeBeingWrapped`); any other construction is ArgumentError
// 2012 naming the class.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class MorphShapeClass : public ClassClosure {
public:
    explicit MorphShapeClass(VTable* classVTable);

private:
    static ScriptObject* createWhileWrapping(ScriptObject* classObject);
};

}  // namespace Quenvar
