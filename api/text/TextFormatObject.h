#pragma once
// The native half of a TextFormat: one text format record, every property unset when
// made. A property reads null while its set bit is clear; setting null or undefined
// clears the bit and keeps the stored value. `display` has no bit and reads "block" in
// a new format. Integer properties round to the nearest integer, ties to even, and
// saturate at the 32-bit limits (NaN gives 0); `letterSpacing` keeps its number.
//
// Errors: TypeError 2007 for a null `display`, ArgumentError 2008 for an `align` outside
// "left", "right", "center" and "justify"; every other setter takes any value.

#include "storage/sharedobject/TextFormatRecord.h"
#include "vm/core/Atom.h"
#include "vm/core/String.h"
#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

class TextFormatObject : public ScriptObject {
public:
    TextFormatObject(VTable* vtable, ScriptObject* delegate);

    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    const storage::TextFormatRecord& record() const { return m_record; }
    storage::TextFormatRecord& record() { return m_record; }

    // The most tab stops a format takes: an Array of more is refused as one whose copy
    // cannot be allocated, and the format stays unchanged.
    static constexpr uint32_t kMostTabStops = 1u << 20;

    // ----- natives
    String* get_align();
    void set_align(String* value);
    Atom get_blockIndent() { return integerOf(storage::kBlockIndentSet, m_record.blockIndent); }
    void set_blockIndent(Atom value) { setRounded(storage::kBlockIndentSet, m_record.blockIndent, value); }
    Atom get_bold() { return booleanOf(storage::kBoldSet, m_record.bold); }
    void set_bold(Atom value) { setBoolean(storage::kBoldSet, m_record.bold, value); }
    Atom get_bullet() { return booleanOf(storage::kBulletSet, m_record.bullet); }
    void set_bullet(Atom value) { setBoolean(storage::kBulletSet, m_record.bullet, value); }
    Atom get_color() { return integerOf(storage::kColorSet, m_record.color); }
    void set_color(Atom value);
    String* get_display();
    void set_display(String* value);
    String* get_font() { return stringOf(storage::kFontSet, m_record.font); }
    void set_font(String* value);
    Atom get_indent() { return integerOf(storage::kIndentSet, m_record.indent); }
    void set_indent(Atom value) { setRounded(storage::kIndentSet, m_record.indent, value); }
    Atom get_italic() { return booleanOf(storage::kItalicSet, m_record.italic); }
    void set_italic(Atom value) { setBoolean(storage::kItalicSet, m_record.italic, value); }
    Atom get_kerning() { return booleanOf(storage::kKerningSet, m_record.kerning); }
    void set_kerning(Atom value) { setBoolean(storage::kKerningSet, m_record.kerning, value); }
    Atom get_leading() { return integerOf(storage::kLeadingSet, m_record.leading); }
    void set_leading(Atom value) { setRounded(storage::kLeadingSet, m_record.leading, value); }
    Atom get_leftMargin() { return integerOf(storage::kLeftMarginSet, m_record.leftMargin); }
    void set_leftMargin(Atom value) { setRounded(storage::kLeftMarginSet, m_record.leftMargin, value); }
    Atom get_letterSpacing();
    void set_letterSpacing(Atom value);
    Atom get_rightMargin() { return integerOf(storage::kRightMarginSet, m_record.rightMargin); }
    void set_rightMargin(Atom value) { setRounded(storage::kRightMarginSet, m_record.rightMargin, value); }
    Atom get_size() { return integerOf(storage::kSizeSet, m_record.size); }
    void set_size(Atom value) { setRounded(storage::kSizeSet, m_record.size, value); }
    ScriptObject* get_tabStops();
    void set_tabStops(ScriptObject* value);
    String* get_target() { return stringOf(storage::kTargetSet, m_record.target); }
    void set_target(String* value) { setString(storage::kTargetSet, m_record.target, value); }
    Atom get_underline() { return booleanOf(storage::kUnderlineSet, m_record.underline); }
    void set_underline(Atom value) { setBoolean(storage::kUnderlineSet, m_record.underline, value); }
    String* get_url() { return stringOf(storage::kUrlSet, m_record.url); }
    void set_url(String* value) { setString(storage::kUrlSet, m_record.url, value); }

private:
    Atom integerOf(storage::TextFormatBit bit, int32_t value) const;
    Atom booleanOf(storage::TextFormatBit bit, uint8_t value) const;
    String* stringOf(storage::TextFormatBit bit, const Zunder::RCMember<String>& value) const;
    // Clears the bit and answers true when the value `clears` (null or undefined);
    // otherwise sets the bit and answers false, and the caller stores the value.
    bool clearedBy(storage::TextFormatBit bit, bool clears);
    void setRounded(storage::TextFormatBit bit, int32_t& field, Atom value);
    void setBoolean(storage::TextFormatBit bit, uint8_t& field, Atom value);
    void setString(storage::TextFormatBit bit, Zunder::RCMember<String>& field, String* value);

    storage::TextFormatRecord m_record;
    // gcTrace names the record's three strings.
};

}  // namespace Quenvar
