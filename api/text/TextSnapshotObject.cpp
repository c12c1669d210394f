/*
 * Passes script calls on to the attached snapshot record, converting strings and index ranges on
 * the way, and answers with an empty value (-1, 0, false, an empty string or null) while none is
 * attached. setSnapshot must therefore run before an instance can report text. getTextRunInfo
 * takes a longer path: the record fills an array of the legacy runtime, which is then rebuilt
 * property by property as script objects.
 */
#include "api/text/TextSnapshotObject.h"

#include <string>

#include "avm1/core/ScriptObject.h"
#include "base/memory/SystemAlloc.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerErrorId.h"
#include "text/classic/TextSnapshotCore.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/builtins/objects/ObjectClass.h"
#include "vm/core/AvmCore.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

// The per-glyph properties the static text gives each run record.
constexpr const char* kRunProperties[] = {"indexInRun", "selected", "font",     "color",    "height",
                                          "matrix_a",   "matrix_b", "matrix_c", "matrix_d", "matrix_tx",
                                          "matrix_ty",  "corner0x", "corner0y", "corner1x", "corner1y",
                                          "corner2x",   "corner2y", "corner3x", "corner3y"};

}  // namespace

TextSnapshotObject::TextSnapshotObject(VTable* vtable, ScriptObject* delegate)
    : ScriptObject(vtable, delegate) {}

bool TextSnapshotObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    // The base class knows nothing of this member, so it has to be traced here for the collector
    // to see the reference.
    gc->traceObjectPointer(m_snapshot);
    return ScriptObject::gcTrace(gc, cursor);
}

void TextSnapshotObject::setSnapshot(coreplayer::TextSnapshotCore* snapshot) {
    m_snapshot = snapshot;
}

String* TextSnapshotObject::stringOf(const std::u16string& text) {
    return core()->newStringUTF16(text.data(), int32_t(text.size()));
}

int32_t TextSnapshotObject::findText(int32_t beginIndex, String* textToFind, bool caseSensitive) {
    // Null is refused before the snapshot is looked at, so it throws on an instance without one
    // too.
    if (!textToFind)
        toplevel()->throwTypeErrorWithName(coreplayer::PlayerErrorId::NullParameter, "textToFind");
    if (!m_snapshot) return -1;
    std::u16string find;
    find.reserve(size_t(textToFind->length()));
    for (int32_t i = 0; i < textToFind->length(); ++i) find += char16_t(textToFind->charAt(i));
    return m_snapshot->findText(beginIndex, find, caseSensitive);
}

int32_t TextSnapshotObject::get_charCount() {
    return m_snapshot ? m_snapshot->getCharCount() : 0;
}

bool TextSnapshotObject::getSelected(int32_t beginIndex, int32_t endIndex) {
    // The end index goes from exclusive to inclusive: a call with 2 and 5 asks the record about
    // characters 2 to 4. getText and setSelected do the same.
    return m_snapshot && m_snapshot->getSelected(beginIndex, endIndex - 1);
}

String* TextSnapshotObject::getSelectedText(bool includeLineEndings) {
    return stringOf(m_snapshot ? m_snapshot->getSelectedText(includeLineEndings) : std::u16string());
}

String* TextSnapshotObject::getText(int32_t beginIndex, int32_t endIndex, bool includeLineEndings) {
    return stringOf(m_snapshot ? m_snapshot->getText(beginIndex, endIndex - 1, includeLineEndings)
                               : std::u16string());
}

double TextSnapshotObject::hitTestTextNearPos(double x, double y, double maxDistance) {
    return m_snapshot ? m_snapshot->hitTestTextNearPos(x, y, maxDistance) : -1;
}

void TextSnapshotObject::setSelectColor(uint32_t color) {
    // The top byte given by script is replaced: 0x12345678 becomes 0xFF345678.
    if (m_snapshot) m_snapshot->setSelectColor(0xFF000000u | (color & 0xFFFFFFu));
}

void TextSnapshotObject::setSelected(int32_t beginIndex, int32_t endIndex, bool select) {
    if (m_snapshot) m_snapshot->setSelected(beginIndex, endIndex - 1, select);
}

// The records are built as legacy-runtime objects and copied into script Objects with
// the same properties.
ScriptObject* TextSnapshotObject::getTextRunInfo(int32_t beginIndex, int32_t endIndex) {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    coreplayer::CorePlayer* player = playerCore ? playerCore->player() : nullptr;
    // The legacy array below is made by the player, so all three must be there before anything is
    // built.
    if (!m_snapshot || !player || !player->collector()) return nullptr;
    avm1::ScriptObject* legacy = player->createArray(0);
    if (!m_snapshot->getTextRunInfo(beginIndex, endIndex, legacy)) return nullptr;
    avm1::ScriptAtom length = avm1::ScriptAtom::undefined();
    player->getMemberByName(legacy, "length", length, 0);
    // The length is read like any other member; if it is not of integer kind it counts as zero and
    // the result is an empty Array.
    const int32_t count = length.kind() == avm1::kIntegerKind ? length.intValue() : 0;
    AvmCore* avm = core();
    ArrayObject* result = ArrayClass::of(toplevel())->newArray(0);
    auto* objectClass = static_cast<ObjectClass*>(toplevel()->objectClass());
    for (int32_t index = 0; index < count; ++index) {
        avm1::ScriptAtom element = avm1::ScriptAtom::undefined();
        player->getMemberByName(legacy, std::to_string(index).c_str(), element, 0);
        avm1::ScriptObject* glyph = avm1::objectOf(element);
        // A skipped element does not move the later ones down, because records are stored under
        // their original index.
        if (!glyph) continue;
        ScriptObject* record = objectClass->construct();
        for (const char* name : kRunProperties) {
            avm1::ScriptAtom value = avm1::ScriptAtom::undefined();
            // A property the lookup does not find is left off the record instead of being set to
            // undefined.
            if (!player->getMemberByName(glyph, name, value, 0)) continue;
            Atom atom = kUndefinedAtom;
            if (value.kind() == avm1::kBooleanKind) {
                atom = boolToAtom(value.booleanValue());
            } else if (value.kind() == avm1::kStringKind) {
                // The UTF-8 copy is owned here and is freed once the script string has been made
                // from it. A null copy gives an empty string.
                char* utf8 = value.newUtf8Copy();
                atom = avm->newStringUTF8FromCString(utf8 ? utf8 : "")->toAtom();
                Zunder::systemFree(utf8);
            } else {
                // Kinds other than boolean and string are converted to a number.
                atom = avm->doubleToAtom(player->toNumber(value, 0));
            }
            toplevel()->setPublicProperty(record->toAtom(), avm->internStringLatin1(name), atom);
        }
        result->setUintProperty(uint32_t(index), record->toAtom());
    }
    return result;
}

}  // namespace Quenvar
