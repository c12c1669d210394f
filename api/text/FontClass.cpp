/*
 * Builds the font list that script sees and takes in fonts registered at run time. A listing joins
 * three sources in turn: the font tables of the caller's movie, the registered fonts and, if asked
 * for and permitted, the device fonts, then sorts them by name. Registered fonts live in two
 * tables, classic and CFF, that are created on demand and traced by the collector. Sources are not
 * compared with each other, so a font present in two of them is listed twice.
 */
#include "api/text/FontClass.h"

#include <map>
#include <string>

#include "api/text/FontObject.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
#include "scriptlib/core/BodySupport.h"
#include "text/layout/CTTextDevice.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

using coreplayer::CharacterType;
using coreplayer::SCharacter;

FontClass::FontClass(VTable* classVTable) : ClassClosure(classVTable, &createNativeInstance<FontObject>) {
    createVanillaPrototype();
}

bool FontClass::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_classicFonts);
    gc->traceObjectPointer(m_cffFonts);
    return ClassClosure::gcTrace(gc, cursor);
}

namespace {

// Device fonts are listed unless the settings refuse it to a caller outside the
// application and the runtime.
bool deviceFontsListed(coreplayer::PlayerToplevel* owner) {
    auto* vm = owner ? dynamic_cast<coreplayer::PlayerAvmCore*>(owner->core()) : nullptr;
    coreplayer::CorePlayer* player = vm ? vm->player() : nullptr;
    const coreplayer::CoreGlobals* globals = player ? player->globals() : nullptr;
    // With no player or globals there is no setting to consult, and the answer is yes. The owner
    // is not null when the right side runs, because globals are reached only through it.
    return !globals || !globals->isDeviceFontEnumerationDisabled(owner->getCallerSecurityContext());
}

}  // namespace

FontObject* FontClass::newFont() {
    return static_cast<FontObject*>(ivtable()->createInstanceProc(this));
}

ScriptObject* FontClass::registry(bool cff) {
    // A reference to the member, so the table made below is stored in the class and found again by
    // the next call.
    Zunder::RCMember<ScriptObject>& table = cff ? m_cffFonts : m_classicFonts;
    if (!table) table = bodies::newPlainObject(toplevel());
    return table.get();
}

ScriptObject* FontClass::enumerateFonts(bool enumerateDeviceFonts) {
    ArrayObject* fonts = ArrayClass::of(toplevel())->newArray(0);
    auto* owner = dynamic_cast<coreplayer::PlayerToplevel*>(toplevel());
    if (coreplayer::ScriptPlayer* movie = owner ? owner->getCallerScriptPlayer() : nullptr) {
        for (const auto* table : {&movie->fontTable, &movie->font4Table}) {
            for (const auto& entry : *table) {
                FontObject* font = newFont();
                font->initFromCharacter(entry.second);
                // A character that yields no font name is left out; the object just made for it is
                // simply dropped.
                if (!font->get_fontName()) continue;
                const Atom added = font->toAtom();
                fonts->push(&added, 1);
            }
        }
    }
    for (bool cff : {false, true}) {
        ScriptObject* table = registry(cff);
        // Property indexes start at 1 and 0 means the end, so a table with two fonts gives two
        // passes and an empty one gives none.
        for (int index = table->nextNameIndex(0); index > 0; index = table->nextNameIndex(index)) {
            const Atom font = table->nextValue(index);
            fonts->push(&font, 1);
        }
    }
    if (enumerateDeviceFonts && deviceFontsListed(owner)) {
        for (const std::string& family : textclassic::enumerateDeviceFonts()) {
            FontObject* font = newFont();
            font->initAsDeviceFont(family);
            const Atom added = font->toAtom();
            fonts->push(&added, 1);
        }
    }
    // The array is sorted in place and the call's result is not used. Case is ignored, so "arial"
    // comes before "Times", which a plain character-code order would reverse.
    ArrayClass::of(toplevel())
        ->_sortOn(fonts->toAtom(), stringToAtom(core()->internStringLatin1("fontName")),
                  intToAtom(ArrayClass::kCaseInsensitive));
    return fonts;
}

void FontClass::registerFont(ScriptObject* font) {
    // The cast gives null both for a null argument and for an object that is not a class, so both
    // raise the same error.
    auto* fontClass = dynamic_cast<ClassClosure*>(font);
    if (!fontClass) toplevel()->throwTypeErrorWithName(coreplayer::PlayerErrorId::NullParameter, "font");
    auto* owner = dynamic_cast<coreplayer::PlayerToplevel*>(toplevel());
    // The font is looked up by the traits of the class's instances, which ties the class to a font
    // character in a movie. A class without one is refused before its constructor runs.
    const SCharacter* character =
        owner ? owner->findCharacterForClass(fontClass->ivtable()->traits(), int32_t(CharacterType::Font))
              : nullptr;
    if (!character) toplevel()->throwArgumentError(ErrorId::InvalidArgumentValue, "font");
    // Slot 0 is the receiver and the argument count is 0, so the constructor gets no arguments.
    Atom receiver[1] = {kNullObjectAtom};
    auto* made = dynamic_cast<FontObject*>(atomObject(fontClass->construct(0, receiver)));
    if (!made) toplevel()->throwTypeError(ErrorId::TypeCoercionFailed);
    // The new object gets its font data only here, after its constructor has finished; key and
    // isCff are read afterwards.
    made->initFromCharacter(character);
    // A font without a key cannot be stored and is skipped without an error.
    if (!made->key()) return;
    // Registering a second font with the same key in the same table replaces the first, while a
    // classic and a CFF font may share a key because their tables are separate.
    registry(made->isCff())->setAtomProperty(stringToAtom(core()->internString(made->key())), made->toAtom());
}

}  // namespace Quenvar
