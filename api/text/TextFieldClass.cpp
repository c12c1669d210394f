/*
 * Makes the objects behind TextField for script and answers whether a named font is at hand for
 * the running movie. The static creator goes to the base class constructor, so it is the creator
 * that builds the instance and then runs the character-kind check on it. The font query walks from
 * the script core to its player, on to a movie and that movie's font lookup, and ends with false
 * wherever a link is missing.
 */
#include "api/text/TextFieldClass.h"

#include "api/display/ScriptCharacters.h"
#include "api/text/TextFieldObject.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

TextFieldClass::TextFieldClass(VTable* classVTable) : ClassClosure(classVTable, &createOfEditTextCharacter) {
    createVanillaPrototype();
}

// The check runs on the whole object, so a refusal leaves no half-made object behind.
ScriptObject* TextFieldClass::createOfEditTextCharacter(ScriptObject* classObject) {
    auto* field = static_cast<TextFieldObject*>(createNativeInstance<TextFieldObject>(classObject));
    refuseOtherCharacterKind(classObject, field, coreplayer::CharacterType::EditText);
    return field;
}

bool TextFieldClass::isFontCompatible(String* fontName, String* fontStyle) {
    if (!fontName || fontName->length() == 0) return false;
    int style = 0;
    if (fontStyle) {
        // Interned strings of equal content share one pointer, so the comparisons below are by
        // address and case counts: "boldItalic" gives 3, while "BoldItalic" gives 0.
        AvmCore* avm = core();
        String* name = avm->internString(fontStyle);
        style = name == avm->internStringLatin1("bold")         ? 1
                : name == avm->internStringLatin1("italic")     ? 2
                : name == avm->internStringLatin1("boldItalic") ? 3
                                                                : 0;
    }
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    coreplayer::CorePlayer* owner = playerCore ? playerCore->player() : nullptr;
    coreplayer::ScriptPlayer* movie =
        owner ? (owner->currentMovie ? owner->currentMovie : owner->rootMovie) : nullptr;
    if (!movie) return false;
    const Utf8StringHolder name(fontName);
    return movie->findFont(name.data, style, false, true) != nullptr;
}

}  // namespace Quenvar
