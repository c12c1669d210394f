#pragma once
// The class object of Shape: a plain class object whose prototype is a new empty Object.
// A Shape whose node shows a character of another kind (a movie that defines the script
// shape's character id as something else) is refused once made: the character becomes
// a shape, the player's resource limit is marked hit and the construction raises
// InvalidSWFError 2136 with the running movie's URL.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class ShapeClass : public ClassClosure {
public:
    explicit ShapeClass(VTable* classVTable);

private:
    static ScriptObject* createOfShapeCharacter(ScriptObject* classObject);
};

}  // namespace Quenvar
