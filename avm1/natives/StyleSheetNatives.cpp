// The StyleSheet natives (class id 113): the constructor, the refresh of every field that
// shows its text by a sheet, the parser from CSS text to an object of style objects, and
// the translation of font family lists and colours. Storing and transforming styles is
// the movie's own class library's. The CSS scanning is the text engine's (StyleSheet.h).

#include <cctype>
#include <cstring>
#include <string>

#include "avm1/core/ScriptMember.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/core/ScriptRuntime.h"
#include "avm1/natives/LegacyStyleSheet.h"
#include "avm1/natives/LegacyTextFormat.h"
#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "base/memory/SystemAlloc.h"
#include "base/text/StringRep16.h"
#include "base/text/TextEncoding.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "text/classic/RichEdit.h"
#include "text/classic/StyleSheet.h"

namespace avm1 {

namespace {

using coreplayer::CorePlayer;
using coreplayer::SObject;
using textclassic::CssScanner;

// The three values from kSheetParse to kSheetColor take a text as first argument and have to stay
// adjacent, because the handler converts that argument by a range test.
enum StyleSheetIndex : uint64_t {
    kSheetConstruct = 0,
    kSheetRefresh = 100,
    kSheetParse = 101,
    kSheetFontFamilies = 102,
    kSheetColor = 103,
};

// Converts in two passes: a call without a buffer returns the size needed, and the second call
// fills the string, which is then cut to the bytes written.
std::string sheetUtf8Of(const std::u16string& units) {
    const int32_t count = int32_t(units.size());
    std::string out(size_t(Zunder::utf16ToUtf8(units.data(), count, nullptr, 0)), '\0');
    out.resize(size_t(Zunder::utf16ToUtf8(units.data(), count, out.data(), int32_t(out.size()))));
    return out;
}

ScriptAtom sheetStringValue(ScriptRuntime& player, const std::u16string& units) {
    ScriptAtom out = ScriptAtom::undefined();
    // The fixed version 6 has the bytes read as UTF-8, which is what sheetUtf8Of produces,
    // whatever version the movie runs in.
    out.setCString(player.strings(), sheetUtf8Of(units).c_str(), 6);
    return out;
}

// The text argument by the strict conversion; false when there is none.
bool textArgument(CorePlayer& player, NativeCallInfo& call, std::u16string& out) {
    if (call.argc < 1) return false;
    // This conversion does not turn objects into text, so the handler converts an object argument
    // beforehand. The output stays untouched on the paths that return false.
    char* text = player.atomToCStringNoObjectCoercion(call.args[0]);
    if (!text) return false;
    ScriptAtom converted = ScriptAtom::undefined();
    converted.setCString(player.strings(), text, player.getEffectiveSwfVersion());
    Zunder::systemFree(text);
    Zunder::StringRep16* rep = converted.getStringRep();
    if (!rep) return false;
    out.assign(rep->getBuffer(), rep->length());
    return true;
}

// Builds an object with one member per selector, each an object that maps property names to text.
// Missing text, CSS that the scanner refuses and a failed allocation of the outer object all leave
// null as the result.
void parseSheet(CorePlayer& player, NativeCallInfo& call) {
    call.result.setNull();
    std::u16string css;
    if (!textArgument(player, call, css)) return;
    const std::optional<textclassic::CssStyles> styles = CssScanner::parseCss(css);
    if (!styles) return;
    ScriptAtom out = ScriptAtom::undefined();
    out.setNewObject(player);
    ScriptObject* sheet = objectOf(out);
    if (!sheet) return;
    // Set before the loop, so if a later allocation fails the caller gets the styles added up to
    // that point.
    call.result = out;
    for (const textclassic::CssStyle& style : *styles) {
        ScriptAtom entry = ScriptAtom::undefined();
        entry.setNewObject(player);
        ScriptObject* object = objectOf(entry);
        if (!object) return;
        sheet->setMember(player.nameOf(sheetUtf8Of(style.selector).c_str()), entry, 0);
        for (const auto& [name, value] : style.properties)
            object->setMember(player.nameOf(sheetUtf8Of(name).c_str()), sheetStringValue(player, value), 0);
    }
}

void fontFamilies(CorePlayer& player, NativeCallInfo& call) {
    call.result.setNull();
    std::u16string list;
    if (!textArgument(player, call, list)) return;
    // A list that the scanner cannot read gives empty text, whereas a missing argument keeps the
    // null set above.
    call.result = sheetStringValue(player, CssScanner::parseFontFamily(list).value_or(std::u16string()));
}

// "#" and exactly six hexadecimal digits.
void sheetColor(CorePlayer& player, NativeCallInfo& call) {
    call.result.setNull();
    std::u16string text;
    if (!textArgument(player, call, text) || text.size() != 7 || text[0] != u'#') return;
    uint32_t value = 0;
    for (size_t i = 1; i < 7; ++i) {
        const char16_t c = text[i];
        // The range test has to come first: std::isxdigit is not defined for values beyond an
        // unsigned char, and a UTF-16 unit can be larger.
        if (c > 0x7F || !std::isxdigit(int(c))) return;
        // Each digit shifts the value by four bits, so "#FF8000" ends as 0xFF8000, which is
        // 16744448. A bad digit returns earlier and leaves null.
        value = value * 16 + uint32_t(std::isdigit(int(c)) ? c - u'0' : (std::tolower(int(c)) - 'a' + 10));
    }
    call.result.setNumber(player.collector(), value);
}

// Children first, then the object itself.
void refreshFields(SObject* object, ScriptObject* sheet) {
    for (SObject* child = object->firstChild; child; child = child->nextSibling) refreshFields(child, sheet);
    textclassic::RichEdit* field = object->richEdit();
    // The sheet is compared by identity. The second test is needed because a field keeps its
    // holder, and with it the sheet object, after the sheet has been detached.
    if (field && styleSheetObjectOf(*field) == sheet && field->hasStyleSheet()) {
        field->reapplyStyleSheet();
        object->setDirty(SObject::kDirty);
    }
}

}  // namespace

// Does nothing unless the player is a CorePlayer and this is an object. Conversion of the text
// argument happens before the receiver is resolved.
void styleSheetNativeHandler(NativeCallInfo& call) {
    auto* player = dynamic_cast<CorePlayer*>(call.player);
    if (!player) return;
    const uint64_t index = call.nativeData;
    if (index >= kSheetParse && index <= kSheetColor && call.argc >= 1)
        player->convertObjectToStringRep(call.args[0]);
    ScriptObject* self = player->atomToObject(call.thisValue);
    if (!self) return;
    switch (index) {
        case kSheetConstruct:
            // Construction just marks the object's kind; getStyle later refuses sheets without
            // that mark.
            if (call.constructing && self->isPlainObject()) self->kind = kStyleSheetObjectKind;
            break;
        case kSheetRefresh:
            // Fields on any level of the player may share the sheet, so the display tree under
            // each level's root object is searched.
            for (coreplayer::ScriptPlayer* level = player->rootMovie; level; level = level->nextLevel)
                if (SObject* root = level->rootObject) refreshFields(root, self);
            break;
        case kSheetParse:
            parseSheet(*player, call);
            break;
        case kSheetFontFamilies:
            fontFamilies(*player, call);
            break;
        case kSheetColor:
            sheetColor(*player, call);
            break;
        default:
            break;
    }
}

// ----- the field's handle on a sheet

LegacyStyleSheet::LegacyStyleSheet(CorePlayer& player, ScriptObject* sheet)
    : Zunder::GCRoot(player.heap(), this, sizeof(*this)), m_player(player) {
    // The handle registers itself as a root with the player's heap, over its own size, so that the
    // collector can find the sheet held here.
    m_sheet = sheet;
}

// Looks the key up in the sheet's own "_styles" member at the time of the call, so changes made by
// script are seen. A sheet of the wrong kind, a missing table or an unknown key gives null.
const storage::TextFormatRecord* LegacyStyleSheet::getStyle(std::string_view key) {
    ScriptObject* sheet = m_sheet.get();
    if (!sheet || sheet->kind != kStyleSheetObjectKind) return nullptr;
    ScriptMember* styles = sheet->findOwnMemberByName("_styles");
    ScriptObject* table = styles ? objectOf(styles->value.get()) : nullptr;
    if (!table) return nullptr;
    ScriptAtom style = ScriptAtom::undefined();
    // The key is copied into a std::string because a string_view need not end in a zero, which the
    // member lookup relies on.
    if (!m_player.getMemberByName(table, std::string(key).c_str(), style, 0)) return nullptr;
    return textFormatRecordOf(style);
}

ScriptObject* styleSheetObjectOf(const textclassic::RichEdit& field) {
    // The cast relies on attachLegacyStyleSheet, which puts a LegacyStyleSheet into the holder;
    // another holder type in this field would break it.
    auto* holder = static_cast<LegacyStyleSheet*>(field.styleSheetHolder.get());
    return holder ? holder->getObject() : nullptr;
}

// The holder is made on the first attachment and reused after that, pointed at the new sheet. A
// null sheet detaches the styles from the field but keeps the holder for the next attachment.
void attachLegacyStyleSheet(CorePlayer& player, textclassic::RichEdit& field, ScriptObject* sheet) {
    if (!sheet) {
        field.setStyleSheet(nullptr);
        return;
    }
    if (!field.styleSheetHolder) field.styleSheetHolder = std::make_unique<LegacyStyleSheet>(player, sheet);
    static_cast<LegacyStyleSheet*>(field.styleSheetHolder.get())->setObject(sheet);
    // Set again even when the holder is the same, since the sheet behind it may be a different one
    // now.
    field.setStyleSheet(field.styleSheetHolder.get());
}

}  // namespace avm1
