/*
 * Converts script values to and from one record, m_record, whose setMask tells which properties
 * hold a value. Setters other than the display one turn null into a clear bit, and getters that
 * test the bit then answer null, so "not set" stays distinct from zero, false or an empty string.
 * The display property has no such bit and refuses null instead.
 */
#include "api/text/TextFormatObject.h"

#include <cmath>
#include <memory>
#include <new>

#include "player/script/PlayerErrorId.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/AvmCore.h"
#include "vm/exec/SaturatingConversions.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

using coreplayer::PlayerErrorId::InvalidEnumeration;
using coreplayer::PlayerErrorId::NullParameter;
using storage::TextAlign;
using storage::TextDisplay;

namespace {

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int32_t roundedInt32(double value) {
    return saturatingInt32(std::nearbyint(value));
}

struct AlignName {
    TextAlign align;
    const char* name;
};
constexpr AlignName kAlignNames[] = {
    {TextAlign::Left, "left"},
    {TextAlign::Right, "right"},
    {TextAlign::Center, "center"},
    {TextAlign::Justify, "justify"},
};

struct DisplayName {
    TextDisplay display;
    const char* name;
};
constexpr DisplayName kDisplayNames[] = {
    {TextDisplay::Block, "block"},
    {TextDisplay::Inline, "inline"},
    {TextDisplay::None, "none"},
};

}  // namespace

TextFormatObject::TextFormatObject(VTable* vtable, ScriptObject* delegate)
    : ScriptObject(vtable, delegate), m_record(core()) {}

// The record's strings are reported here by hand, before the base class traces its own members; a
// string member added to the record needs a line here too.
bool TextFormatObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_record.font);
    gc->traceObjectPointer(m_record.url);
    gc->traceObjectPointer(m_record.target);
    return ScriptObject::gcTrace(gc, cursor);
}

Atom TextFormatObject::integerOf(storage::TextFormatBit bit, int32_t value) const {
    return m_record.isSet(bit) ? intToAtom(value) : kNullObjectAtom;
}

Atom TextFormatObject::booleanOf(storage::TextFormatBit bit, uint8_t value) const {
    return m_record.isSet(bit) ? boolToAtom(value != 0) : kNullObjectAtom;
}

String* TextFormatObject::stringOf(storage::TextFormatBit bit, const Zunder::RCMember<String>& value) const {
    return m_record.isSet(bit) ? value.get() : nullptr;
}

// Returns true when the caller has nothing left to store. Clearing touches only the mask and
// leaves the old value in its field, so a reader must test the bit before trusting the field.
bool TextFormatObject::clearedBy(storage::TextFormatBit bit, bool clears) {
    if (clears) {
        m_record.setMask &= ~uint32_t(bit);
        return true;
    }
    m_record.setMask |= bit;
    return false;
}

// Null and undefined are caught before the conversion, because toNumber turns null into 0, which
// would then count as a set value.
void TextFormatObject::setRounded(storage::TextFormatBit bit, int32_t& field, Atom value) {
    if (!clearedBy(bit, isNullOrUndefinedAtom(value))) field = roundedInt32(core()->toNumber(value));
}

void TextFormatObject::setBoolean(storage::TextFormatBit bit, uint8_t& field, Atom value) {
    if (!clearedBy(bit, isNullOrUndefinedAtom(value))) field = AvmCore::toBoolean(value) ? 1 : 0;
}

void TextFormatObject::setString(storage::TextFormatBit bit, Zunder::RCMember<String>& field, String* value) {
    if (!clearedBy(bit, !value)) field = value;
}

// The conversion wraps instead of clamping: 0xFFFFFFFF becomes -1, the same 32 bits.
void TextFormatObject::set_color(Atom value) {
    if (!clearedBy(storage::kColorSet, isNullOrUndefinedAtom(value))) m_record.color = core()->toInt32(value);
}

String* TextFormatObject::get_align() {
    if (!m_record.isSet(storage::kAlignSet)) return nullptr;
    for (const AlignName& entry : kAlignNames)
        if (entry.align == m_record.align) return core()->internStringLatin1(entry.name);
    return nullptr;
}

void TextFormatObject::set_align(String* value) {
    if (!value) {
        clearedBy(storage::kAlignSet, true);
        return;
    }
    // The bit is set only after a name matches, so an unknown string reaches the throw with the
    // old alignment and mask intact.
    for (const AlignName& entry : kAlignNames) {
        if (value->equalsLatin1(entry.name)) {
            clearedBy(storage::kAlignSet, false);
            m_record.align = entry.align;
            return;
        }
    }
    toplevel()->throwArgumentError(InvalidEnumeration, "align");
}

String* TextFormatObject::get_display() {
    for (const DisplayName& entry : kDisplayNames)
        if (entry.display == m_record.display) return core()->internStringLatin1(entry.name);
    // Reached for TextDisplay::Other, which has no entry in the table.
    return nullptr;
}

// An unknown name raises no error, unlike in set_align: "flex" is stored as Other and reads back
// as null. The null check has to throw, since the loop dereferences value.
void TextFormatObject::set_display(String* value) {
    if (!value) toplevel()->throwTypeErrorWithName(NullParameter, "display");
    m_record.display = TextDisplay::Other;
    for (const DisplayName& entry : kDisplayNames)
        if (value->equalsLatin1(entry.name)) m_record.display = entry.display;
}

void TextFormatObject::set_font(String* value) {
    if (!clearedBy(storage::kFontSet, !value)) m_record.setFont(value);
}

Atom TextFormatObject::get_letterSpacing() {
    return m_record.isSet(storage::kLetterSpacingSet) ? core()->doubleToAtom(m_record.letterSpacing)
                                                      : kNullObjectAtom;
}

// Kept as a fraction, with no rounding: 1.5 is not turned into 2.
void TextFormatObject::set_letterSpacing(Atom value) {
    if (!clearedBy(storage::kLetterSpacingSet, isNullOrUndefinedAtom(value)))
        m_record.letterSpacing = core()->toNumber(value);
}

ScriptObject* TextFormatObject::get_tabStops() {
    if (!m_record.isSet(storage::kTabStopsSet)) return nullptr;
    // Each read builds a new array, so a script that edits the result changes nothing here until
    // it assigns the array back.
    ArrayObject* stops = ArrayClass::of(toplevel())->newArray(uint32_t(m_record.tabCount));
    for (int32_t i = 0; i < m_record.tabCount; ++i)
        stops->setUintProperty(uint32_t(i), intToAtom(m_record.tabStops[i]));
    return stops;
}

void TextFormatObject::set_tabStops(ScriptObject* value) {
    if (!value) {
        clearedBy(storage::kTabStopsSet, true);
        return;
    }
    const uint32_t count = value->getLengthProperty();
    if (count == 0) {
        m_record.clearTabStops();
        return;
    }
    // A list that is too long is ignored without an error, and the previous stops stay.
    if (count > kMostTabStops) return;
    // Converting an element can run script code or throw, so the positions are gathered in a
    // temporary buffer and the record changes only once they are all ready.
    std::unique_ptr<int32_t[]> positions(new (std::nothrow) int32_t[count]);
    if (!positions) return;
    for (uint32_t i = 0; i < count; ++i)
        positions[i] = roundedInt32(core()->toNumber(value->getUintProperty(i)));
    m_record.setTabStops(positions.get(), int32_t(count));
}

}  // namespace Quenvar
