#pragma once
// The class object of TextField: a plain class object whose prototype is a new empty
// Object. A TextField whose node shows a character of another kind (a movie that defines
// the script text field's character id as something else) is refused once made: the
// character becomes edit text, the player's resource limit is marked hit and the
// construction raises InvalidSWFError 2136 with the movie's URL.

#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class String;

class TextFieldClass : public ClassClosure {
public:
    explicit TextFieldClass(VTable* classVTable);

    // ----- natives
    // Whether the caller's movie embeds a font of that name and style ("bold", "italic",
    // "boldItalic", anything else plain) that is not of the fourth form.
    bool isFontCompatible(String* fontName, String* fontStyle);

private:
    static ScriptObject* createOfEditTextCharacter(ScriptObject* classObject);
};

}  // namespace Quenvar
