// The native handler of the legacy TextRenderer class (2150 and 2151), by method index:
// setAdvancedAntiAliasingTable (0 and 1), antiAliasType (getter 2, setter 3), maxLevel
// (getter 4, setter 5) and displayMode (getter 10, setter 11). The settings are the root
// movie's: its anti-alias override ("default" 999, "on" 1, "off" 0), its maxLevel (3, 4
// or 7) and its CSM table; the display mode is always "crt". Every call runs under the
// globals lock, the lock of glyph drawing, so no glyph is drawn from half a table.

#include <optional>
#include <string>
#include <vector>

#include "avm1/core/LegacyAmf0.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "base/memory/CriticalSection.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "display/swf/ScriptPlayer.h"
#include "display/swf/ScriptThread.h"
#include "player/core/CorePlayer.h"
#include "player/globals/CoreGlobals.h"
#include "text/classic/maravex/CSMTable.h"
#include "text/classic/maravex/MaravexEngine.h"
#include "text/classic/maravex/MaravexMovieSettings.h"

namespace avm1 {

namespace {

// Both table indexes run the same code. Indexes 6 to 9 have no entry and fall to the handler's
// default, which does nothing.
enum TextRendererMethod : uint32_t {
    kSetTable = 0,
    kSetTableToo = 1,
    kGetAntiAliasType = 2,
    kSetAntiAliasType = 3,
    kGetMaxLevel = 4,
    kSetMaxLevel = 5,
    kGetDisplayMode = 10,
    kSetDisplayMode = 11,
};

// Together with kNoAntiAliasOverride these are the three states. The getter compares with that one
// and this one, and reads anything else as "off".
constexpr int32_t kOverrideAdvanced = 1;
constexpr int32_t kOverrideNormal = 0;
// Movies from this version on make their fonts resolve their CSM entry again.
constexpr int32_t kFirstVersionThatForgets = 9;

// Marking the root is enough to ask for a redraw; with an empty display list there is nothing to
// mark.
void redrawAllText(coreplayer::CorePlayer& player) {
    if (coreplayer::SObject* root = player.displayList.getRoot()) root->setDirty(coreplayer::SObject::kDirty);
}

void setText(NativeCallInfo& call, const char* text) {
    call.result.setCString(call.player->strings(), text, call.player->getEffectiveSwfVersion());
}

// Only a member of the object itself that already holds a number counts. An inherited fontSize, or
// the string "12", gives the fallback, as nothing is converted here.
double ownNumber(ScriptObject* object, const char* name, double fallback) {
    ScriptMember* member = object->findOwnMemberByName(name);
    if (!member) return fallback;
    // Unboxed first, because the kind tests below have to see the value itself and not its box.
    const ScriptAtom value = member->value.get().unboxed();
    if (value.kind() == kIntegerKind) return value.intValue();
    if (value.kind() == kNumberKind) return value.numberValue();
    return fallback;
}

// (fontName, fontStyle, colorType, table): the root movie's entry for the font and style
// loses its rows; each object of an Array table gives one, its own numeric "fontSize",
// "insideCutoff" and "outsideCutoff" replacing the defaults of the default row.
void setTable(coreplayer::CorePlayer& player, NativeCallInfo& call, coreplayer::ScriptPlayer* root) {
    // All arguments are checked before anything is changed: with fewer than four, a non-string
    // among the first three or a table that is no object, the old table stays.
    if (call.argc < 4) return;
    for (uint32_t i = 0; i < 3; ++i)
        if (call.args[i].unboxed().kind() != kStringKind) return;
    ScriptObject* table = objectOf(call.args[3]);
    if (!table) return;
    const std::string fontName = textOfAtom(call.player, call.args[0].unboxed());
    const std::string fontStyle = textOfAtom(call.player, call.args[1].unboxed());
    const std::string colorType = textOfAtom(call.player, call.args[2].unboxed());
    static const char* const kStyles[] = {"normal", "bold", "italic", "bolditalic"};
    // An unknown style name keeps the regular style. The names are case-sensitive, and their
    // position in kStyles is the style code: "italic" gives 2.
    uint32_t style = textclassic::kCSMRegular;
    for (uint32_t i = 0; i < std::size(kStyles); ++i)
        if (fontStyle == kStyles[i]) style = i;
    // Any text other than "light" selects the dark text table.
    const uint32_t colourType = colorType == "light" ? textclassic::kCSMLightText : textclassic::kCSMDarkText;

    if (root->getSwfVersion() >= kFirstVersionThatForgets)
        textclassic::Maravex::forgetFontCSMEntry(root, fontName.c_str(), style);
    // Stays empty for an object that is not an Array. The call below still goes out then, with no
    // rows, and that empties the entry.
    std::vector<textclassic::Maravex::CSMSettingsRow> rows;
    if (table->kind == kArrayObjectKind) {
        const textclassic::CSMRow defaults = textclassic::Maravex::kDefaultCSMRow;
        const int32_t length = table->getLength();
        for (int32_t i = 0; i < length; ++i) {
            // The elements are looked up as members named "0", "1" and so on, through the player's
            // member search.
            ScriptObject* element =
                objectOf(player.findMemberValue(table, player.nameOf(std::to_string(i).c_str())));
            // Elements that are no objects are passed over, so [row, 5, row] gives two rows and
            // not three.
            if (!element) continue;
            rows.push_back({ownNumber(element, "fontSize", defaults.fontSize),
                            ownNumber(element, "insideCutoff", defaults.insideCutoff),
                            ownNumber(element, "outsideCutoff", defaults.outsideCutoff)});
        }
    }
    textclassic::Maravex::setAdvancedAntiAliasingTable(root->getCSMTable(), fontName.c_str(), style,
                                                       colourType, rows.data(), rows.size());
    // The redraw is asked for only when there are rows to draw with.
    if (!rows.empty()) redrawAllText(player);
}

}  // namespace

void textRenderingNativeHandler(NativeCallInfo& call) {
    auto* player = dynamic_cast<coreplayer::CorePlayer*>(call.player);
    coreplayer::ScriptPlayer* root = player ? player->rootMovie : nullptr;
    // Without a root movie there are no settings to read or write; getters then leave the result
    // untouched.
    if (!root) return;
    coreplayer::CoreGlobals* globals = player->globals();
    // Declared outside the if so that the lock lasts to the end of the handler and is released on
    // each return below, after the setters have asked for their redraw.
    std::optional<Zunder::CriticalSectionLocker> locker;
    if (globals) locker.emplace(&globals->lock);
    switch (call.nativeData) {
        case kSetTable:
        case kSetTableToo:
            setTable(*player, call, root);
            return;
        case kGetAntiAliasType: {
            const int32_t override = textclassic::Maravex::getAntiAliasOverride(root);
            setText(call, override == coreplayer::ScriptPlayer::kNoAntiAliasOverride ? "default"
                          : override == kOverrideAdvanced                            ? "on"
                                                                                     : "off");
            return;
        }
        case kSetAntiAliasType: {
            if (call.argc < 1) return;
            // An object is replaced by its string in the argument itself, since textOfAtom on the
            // next line reads the argument again.
            if (objectOf(call.args[0])) player->convertObjectToStringRep(call.args[0]);
            const std::string value = textOfAtom(call.player, call.args[0].unboxed());
            coreplayer::ScriptPlayer* movie =
                call.movie && call.movie->movie ? call.movie->movie.get() : root;
            // The match is exact: "off", "ON" and an empty text all give the normal setting, and
            // only "default" removes the override.
            textclassic::Maravex::setAntiAliasOverride(
                movie, value == "on"        ? kOverrideAdvanced
                       : value == "default" ? coreplayer::ScriptPlayer::kNoAntiAliasOverride
                                            : kOverrideNormal);
            return;
        }
        case kGetMaxLevel:
            call.result.setInt(player->collector(), textclassic::Maravex::getMaxLevel(root));
            return;
        case kSetMaxLevel:
            if (call.argc < 1) return;
            // As with the type above, an object is converted in place before atomToInt reads it.
            if (objectOf(call.args[0])) player->convertObjectToNumber(call.args[0]);
            // The number is passed on as it is; this handler does no range check of its own.
            textclassic::Maravex::setMaxLevel(root, player->atomToInt(call.args[0]));
            return;
        case kGetDisplayMode:
            setText(call, "crt");
            return;
        case kSetDisplayMode:
            // Exactly one string is required, but its text is not looked at: any string selects
            // the grey mode.
            if (call.argc != 1 || call.args[0].unboxed().kind() != kStringKind) return;
            // The engine pointer is loaded once and tested, as there may be no globals or no
            // engine yet. The redraw below is asked for either way.
            if (textclassic::MaravexEngine* engine = globals ? globals->maravex.load() : nullptr)
                engine->displayMode = textclassic::kDisplayGrey;
            redrawAllText(*player);
            return;
        default:
            return;
    }
}

}  // namespace avm1
