/*
 * Gives script its global text anti-aliasing switches, which are kept on a movie and not on the
 * class object. The accessors find the root movie and hand it to the functions of
 * textclassic::Maravex. The table setter works in stages: it checks its arguments, picks the
 * movie, reads the whole script table into a local row list, and only then replaces the stored
 * entry and marks the display list dirty. Script strings are interned first, so that choosing by
 * name is a pointer comparison.
 */
#include "api/text/TextRendererClass.h"

#include <vector>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "base/memory/SystemAlloc.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerCodeContext.h"
#include "player/script/PlayerErrorId.h"
#include "text/classic/maravex/CSMTable.h"
#include "text/classic/maravex/MaravexMovieSettings.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Multiname.h"
#include "vm/core/ScriptStringConversions.h"
#include "vm/core/String.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

using coreplayer::PlayerErrorId::InvalidParameterType;
using coreplayer::PlayerErrorId::NullParameter;

namespace {

// The two values stored as an override; kNoAntiAliasOverride is the third state, in which neither
// applies.
constexpr int32_t kOverrideAdvanced = 1;
constexpr int32_t kOverrideNormal = 0;

}  // namespace

TextRendererClass::TextRendererClass(VTable* classVTable)
    : ClassClosure(classVTable, &createScriptObjectProc) {
    createVanillaPrototype();
}

// Null when the core is no player core or has no player yet.
coreplayer::ScriptPlayer* TextRendererClass::rootMovie() const {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    coreplayer::CorePlayer* player = playerCore ? playerCore->player() : nullptr;
    return player ? player->rootMovie : nullptr;
}

// Draws nothing itself: it marks the root of the player's display list dirty and returns. Without
// a player or a root it does nothing.
void TextRendererClass::redrawAllText() {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    coreplayer::CorePlayer* player = playerCore ? playerCore->player() : nullptr;
    if (!player) return;
    if (coreplayer::SObject* root = player->displayList.getRoot())
        root->setDirty(coreplayer::SObject::kDirty);
}

// The movie of the running code (content of version 10 on) or the root movie keeps the
// rows; every element is checked before any row changes.
void TextRendererClass::setAdvancedAntiAliasingTable(String* fontName, String* fontStyle, String* colorType,
                                                     ScriptObject* advancedAntiAliasingTable) {
    // The null checks come before the player lookup, so a null name throws even where the call
    // would otherwise have no effect.
    if (!fontName) toplevel()->throwTypeErrorWithName(NullParameter, "fontName");
    if (!fontStyle) toplevel()->throwTypeErrorWithName(NullParameter, "fontStyle");
    if (!colorType) toplevel()->throwTypeErrorWithName(NullParameter, "colorType");
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    coreplayer::CorePlayer* player = playerCore ? playerCore->player() : nullptr;
    if (!player) return;
    coreplayer::ScriptPlayer* movie = player->rootMovie;
    // From version 10 on there is no falling back to the root movie: when the running code has no
    // player code context, movie becomes null and the call returns without a change.
    if (player->getEffectiveSwfVersion() >= 10) {
        auto* code = dynamic_cast<coreplayer::PlayerCodeContext*>(core()->codeContext());
        movie = code ? code->movie() : nullptr;
    }
    if (!movie) return;

    // Reading an element's members can run script and throw, so the rows are gathered here before
    // the movie's table is touched. A null table leaves the list empty, and the entry is then set
    // with zero rows.
    std::vector<textclassic::Maravex::CSMSettingsRow> rows;
    if (advancedAntiAliasingTable) {
        const uint32_t count = advancedAntiAliasingTable->getLengthProperty();
        for (uint32_t i = 0; i < count; ++i) {
            const Atom element = advancedAntiAliasingTable->getUintProperty(i);
            // The atom's kind is tested first because atomObject may only be used on an object
            // atom.
            if (!isObjectAtom(element) || !isApiInstance(toplevel(), atomObject(element),
                                                         abcblock::Api::vantor_text_CSMSettings::classIndex))
                toplevel()->throwTypeError(InvalidParameterType, core()->internStringLatin1("4"),
                                           core()->internStringLatin1("CSMSettings"));
            // The members belong to a later API version than the unversioned public namespace.
            auto member = [&](const char* name) {
                const Multiname multiname(core()->publicNamespaces, core()->internStringLatin1(name));
                return core()->toNumber(
                    toplevel()->getproperty(element, &multiname, toplevel()->toVTable(element)));
            };
            rows.push_back(textclassic::Maravex::CSMSettingsRow{member("fontSize"), member("insideCutoff"),
                                                                member("outsideCutoff")});
        }
    }
    // Both sides are interned, so equal text means equal pointers. The match is case-sensitive and
    // an unknown style is no error: "Bold" selects the regular entry.
    String* style = core()->internString(fontStyle);
    const uint32_t styleIndex = style == core()->internStringLatin1("bold")     ? textclassic::kCSMBold
                                : style == core()->internStringLatin1("italic") ? textclassic::kCSMItalic
                                : style == core()->internStringLatin1("boldItalic")
                                    ? textclassic::kCSMBoldItalic
                                    : textclassic::kCSMRegular;
    // Only "light" selects the light entry; other text counts as dark.
    const uint32_t colourType = core()->internString(colorType) == core()->internStringLatin1("light")
                                    ? textclassic::kCSMLightText
                                    : textclassic::kCSMDarkText;
    // This copy belongs to the function and is freed below with systemFree. It is made after the
    // elements are read, so an error thrown by one of them leaves nothing to free.
    char* name = copyStringUtf8(fontName);
    // The old entry is dropped by font and style alone, while the new rows are also filed under a
    // colour type.
    textclassic::Maravex::forgetFontCSMEntry(movie, name, styleIndex);
    textclassic::Maravex::setAdvancedAntiAliasingTable(movie->getCSMTable(), name, styleIndex, colourType,
                                                       rows.data(), rows.size());
    Zunder::systemFree(name);
    redrawAllText();
}

String* TextRendererClass::get_antiAliasType() {
    // Three states become three names: no override reads "default", 1 reads "on" and what remains
    // reads "off".
    const int32_t override = textclassic::Maravex::getAntiAliasOverride(rootMovie());
    return core()->internStringLatin1(override == coreplayer::ScriptPlayer::kNoAntiAliasOverride ? "default"
                                      : override == kOverrideAdvanced                            ? "on"
                                                                                                 : "off");
}

void TextRendererClass::set_antiAliasType(String* value) {
    if (!value) toplevel()->throwTypeErrorWithName(NullParameter, "antialiasType");
    // A name other than "on" and "default" stores kOverrideNormal without an error, so setting
    // "ON" reads back as "off".
    String* name = core()->internString(value);
    textclassic::Maravex::setAntiAliasOverride(rootMovie(),
                                               name == core()->internStringLatin1("on") ? kOverrideAdvanced
                                               : name == core()->internStringLatin1("default")
                                                   ? coreplayer::ScriptPlayer::kNoAntiAliasOverride
                                                   : kOverrideNormal);
}

int32_t TextRendererClass::get_maxLevel() {
    return textclassic::Maravex::getMaxLevel(rootMovie());
}

void TextRendererClass::set_maxLevel(int32_t value) {
    textclassic::Maravex::setMaxLevel(rootMovie(), value);
}

String* TextRendererClass::get_displayMode() {
    return core()->internStringLatin1("crt");
}

void TextRendererClass::set_displayMode(String* value) {
    // The value is not kept, and null is accepted here without an error.
    if (value) core()->internString(value);
}

}  // namespace Quenvar
