/*
 * Moves formatting between a text format record and the cells of a field, in both directions.
 * Reading converts the distinct format pairs of a range to record units, narrows a mask to the
 * properties on which they agree, and writes values and mask into the record. Applying copies a
 * cell's format, lays the record over the copy, interns the result in the field's tables and gives
 * the cell the new index. Cells share table entries, so an entry is never edited in place here.
 * Changing the defaults bypasses the tables and works on the field's own two formats.
 */
#include "text/classic/TextFormatRanges.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/geom/CoordinateUnits.h"
#include "text/classic/HtmlText.h"
#include "text/classic/RichEdit.h"
#include "text/classic/StyleSheet.h"
#include "vm/core/AvmCore.h"

namespace textclassic {

namespace {

using namespace storage;

// The record's values of one pair of formats, before they meet the collected strings.
struct FormatValues {
    std::u16string font;
    int32_t size = 0;
    int32_t color = 0;
    bool bold = false, italic = false, underline = false, kerning = false, bullet = false;
    std::u16string url;
    std::u16string target;
    TextAlign align = TextAlign::Left;
    int32_t leftMargin = 0, rightMargin = 0, indent = 0, leading = 0, blockIndent = 0;
    std::vector<int32_t> tabStops;
    double letterSpacing = 0;
};

// The starting mask for a comparison and the full mask for the defaults. A new property needs its
// bit here as well as in valuesOf, agreeingProperties and store, or it will never be reported as
// set.
constexpr uint32_t kEveryProperty = kFontSet | kSizeSet | kColorSet | kBoldSet | kItalicSet | kUnderlineSet |
                                    kUrlSet | kTargetSet | kAlignSet | kLeftMarginSet | kRightMarginSet |
                                    kIndentSet | kLeadingSet | kBlockIndentSet | kTabStopsSet | kBulletSet |
                                    kKerningSet | kLetterSpacingSet;

std::u16string unitsOfBytes(const std::string& bytes, bool utf8) {
    if (!utf8) return std::u16string(bytes.begin(), bytes.end());
    std::u16string units;
    for (size_t i = 0; i < bytes.size();) {
        const auto lead = uint8_t(bytes[i]);
        uint32_t code = lead;
        // The lead byte tells how many bytes follow, and the shifted mask strips its length bits.
        // For E2 82 AC, extra is 2 and the code starts at 2, then grows to 0x82 and 0x20AC.
        // Continuation bytes are not checked, and a sequence cut off by the end gives the bits
        // gathered so far.
        size_t extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
        if (extra) code = lead & (0x3F >> extra);
        ++i;
        for (; extra && i < bytes.size(); --extra, ++i) code = code << 6 | (uint8_t(bytes[i]) & 0x3F);
        if (code >= 0x10000) {
            // Codes above the 16-bit range need a surrogate pair: 0x1F600 leaves 0xF600 after the
            // subtraction and becomes D83D DE00.
            units += char16_t(0xD800 + ((code - 0x10000) >> 10));
            units += char16_t(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            units += char16_t(code);
        }
    }
    return units;
}

using coreplayer::twipsToWholePixels;

FormatValues valuesOf(const ECharFormat& format, const EParaFormat& paragraph, int32_t version) {
    FormatValues values;
    if (format.font) {
        const bool utf8 = version >= 6;
        // The version picks the same name that EFont::setName filled; the other one is empty, so
        // both places must keep the same limit of 6.
        values.font = unitsOfBytes(utf8 ? format.font->utf8Name() : format.font->codePageName(), utf8);
    }
    // Sizes are held as negative twips, so -240 gives 12; a size of zero or above is reported as
    // 0.
    values.size = format.size < 0 ? twipsToWholePixels(-format.size) : 0;
    // Drops the alpha byte, which the apply step puts back.
    values.color = int32_t(format.color & 0xFFFFFF);
    values.bold = format.flags & kBold;
    values.italic = format.flags & kItalic;
    values.underline = format.flags & kUnderline;
    values.kerning = format.flags & kKerning;
    values.url = format.url;
    values.target =
        std::u16string(format.target, format.target + strnlen(format.target, sizeof format.target));
    values.letterSpacing = coreplayer::twipsToPixels(format.letterSpacing);
    values.align = paragraph.align;
    values.leftMargin = twipsToWholePixels(paragraph.leftMargin);
    values.rightMargin = twipsToWholePixels(paragraph.rightMargin);
    values.indent = twipsToWholePixels(paragraph.indent);
    values.leading = twipsToWholePixels(paragraph.leading);
    values.blockIndent = twipsToWholePixels(paragraph.blockIndent);
    values.bullet = paragraph.bullet != 0;
    values.tabStops.assign(paragraph.tabStops.get(), paragraph.tabStops.get() + paragraph.tabCount);
    return values;
}

// Clears in `mask` the bit of every property on which the two differ.
uint32_t agreeingProperties(const FormatValues& a, const FormatValues& b, uint32_t mask) {
    // Bits are only ever taken away, so the mask can be passed through comparison after
    // comparison. Measures are compared after conversion: two margins that differ in twips but
    // give the same whole pixel count as equal.
    const auto keep = [&](TextFormatBit bit, bool equal) {
        if (!equal) mask &= ~uint32_t(bit);
    };
    keep(kFontSet, a.font == b.font);
    keep(kSizeSet, a.size == b.size);
    keep(kColorSet, a.color == b.color);
    keep(kBoldSet, a.bold == b.bold);
    keep(kItalicSet, a.italic == b.italic);
    keep(kUnderlineSet, a.underline == b.underline);
    keep(kKerningSet, a.kerning == b.kerning);
    keep(kUrlSet, a.url == b.url);
    keep(kTargetSet, a.target == b.target);
    keep(kAlignSet, a.align == b.align);
    keep(kLeftMarginSet, a.leftMargin == b.leftMargin);
    keep(kRightMarginSet, a.rightMargin == b.rightMargin);
    keep(kIndentSet, a.indent == b.indent);
    keep(kLeadingSet, a.leading == b.leading);
    keep(kBlockIndentSet, a.blockIndent == b.blockIndent);
    keep(kBulletSet, a.bullet == b.bullet);
    keep(kTabStopsSet, a.tabStops == b.tabStops);
    keep(kLetterSpacingSet, a.letterSpacing == b.letterSpacing);
    return mask;
}

// The record must have its core set, since new strings are made through it. Numbers and flags are
// written even when their bit is missing from the mask, and then hold the value of the first
// format pair, so readers must test the bit before using them. Strings and tab stops are written
// only for bits in the mask.
void store(TextFormatRecord& record, const FormatValues& values, uint32_t mask) {
    Quenvar::AvmCore* core = record.core;
    const auto string = [&](const std::u16string& units) {
        return core->newStringUTF16(units.data(), int32_t(units.size()));
    };
    record.setMask = 0;
    if (mask & kFontSet) record.font = string(values.font);
    record.size = values.size;
    record.color = values.color;
    if (mask & kUrlSet) record.url = string(values.url);
    if (mask & kTargetSet) record.target = string(values.target);
    record.bold = values.bold;
    record.italic = values.italic;
    record.underline = values.underline;
    record.kerning = values.kerning;
    record.align = values.align;
    record.leftMargin = values.leftMargin;
    record.rightMargin = values.rightMargin;
    record.indent = values.indent;
    record.leading = values.leading;
    record.blockIndent = values.blockIndent;
    record.bullet = values.bullet;
    record.letterSpacing = values.letterSpacing;
    if (mask & kTabStopsSet) record.setTabStops(values.tabStops.data(), int32_t(values.tabStops.size()));
    // Comes last, so the record ends with exactly this mask whatever the assignments above did to
    // it.
    record.setMask = mask;
}

// An index without a table entry falls back to the field's default. The reference points into the
// field, so a caller that wants to change the format has to copy it first.
const EParaFormat& paragraphOfCell(const RichEdit& field, const EChar& cell) {
    const EParaFormat* paragraph = field.paraFormatAt(cell.paraFormat);
    return paragraph ? *paragraph : field.paraFormat;
}

const ECharFormat& formatOfCell(const RichEdit& field, const EChar& cell) {
    const ECharFormat* format = field.charFormatAt(cell.charFormat);
    return format ? *format : field.charFormat;
}

// Calls `visit` with every cell of from..to - 1 in order.
template <typename Visit>
void forEachCell(const RichEdit& field, int64_t from, int64_t to, Visit visit) {
    // Holds the position of the line's first cell. With lines of 5 and 4 cells and a range of 3 to
    // 7, the first line gives its cells 3 and 4, the second its cells 0 and 1. Positions outside
    // the text match nothing.
    int64_t start = 0;
    for (int32_t i = 0; i < field.lineCount() && start < to; ++i) {
        const ELine& line = field.line(i);
        for (int32_t c = 0; c < line.length; ++c)
            if (start + c >= from && start + c < to) visit(line.chars[size_t(c)]);
        start += line.length;
    }
}

bool sizeCapLifted(const RichEdit& field) {
    return field.contentVersion() >= 12;
}

}  // namespace

void recordFromRange(TextFormatRecord& record, const RichEdit& field, int64_t from, int64_t to) {
    record.setMask = 0;
    if (from >= to) return;
    std::set<std::pair<uint16_t, uint16_t>> seen;
    std::optional<FormatValues> first;
    uint32_t mask = kEveryProperty;
    forEachCell(field, from, to, [&](const EChar& cell) {
        // Formats repeat over long runs of cells, so each pair of indices is converted and
        // compared just once.
        if (!seen.insert({cell.charFormat, cell.paraFormat}).second) return;
        FormatValues values =
            valuesOf(formatOfCell(field, cell), paragraphOfCell(field, cell), field.contentVersion());
        // Comparing with the first pair is enough: a bit survives only if all the others equal the
        // first. Bold, plain, bold loses the bold bit at the second pair, and the third cannot
        // bring it back.
        if (!first)
            first = std::move(values);
        else
            mask = agreeingProperties(*first, values, mask);
    });
    // If the range lies past the end of the text, no cell was visited and the record keeps its
    // empty mask.
    if (first) store(record, *first, mask);
}

void recordFromDefault(TextFormatRecord& record, const RichEdit& field) {
    store(record, valuesOf(field.charFormat, field.paraFormat, field.contentVersion()), kEveryProperty);
}

bool applyRecordToRange(const TextFormatRecord& record, RichEdit& field, int64_t from, int64_t to) {
    if (from >= to) return true;
    // The paragraphs' cells, their breaks included.
    const int64_t paragraphFrom = std::max<int64_t>(field.getFirstCharInParagraph(from), 0);
    // Asks about the last cell inside the range, so a range ending right after a paragraph break
    // does not reach into the next paragraph.
    const int64_t paragraphTo = std::max(field.paragraphEnd(to - 1) + 1, to);
    bool complete = true;
    // Counts cells across all lines, starting from the top of the field, to match the positions
    // the range is given in.
    int64_t index = 0;
    for (int32_t i = 0; i < field.lineCount() && complete; ++i) {
        ELine& line = field.line(i);
        for (int32_t c = 0; c < line.length && complete; ++c, ++index) {
            EChar& cell = line.chars[size_t(c)];
            if (index >= from && index < to) {
                // A copy, because the table entry may be in use by cells outside the range.
                ECharFormat format = formatOfCell(field, cell);
                applyStyleToCharFormat(record, format, field.contentVersion(), sizeCapLifted(field));
                const uint32_t interned = field.internCharFormat(format);
                // Must be tested before the index is narrowed to 16 bits, or the marker for a full
                // table would be stored as an ordinary index.
                if (interned == RichEdit::kNoFormat)
                    complete = false;
                else
                    cell.charFormat = uint16_t(interned);
            }
            // Paragraph formats reach beyond the character range to whole paragraphs. The test of
            // `complete` keeps a cell whose character format could not be interned from getting a
            // new paragraph format.
            if (complete && index >= paragraphFrom && index < paragraphTo) {
                EParaFormat paragraph = paragraphOfCell(field, cell);
                applyStyleToParaFormat(record, paragraph);
                const uint32_t interned = field.internParaFormat(paragraph);
                if (interned == RichEdit::kNoFormat)
                    complete = false;
                else
                    cell.paraFormat = uint16_t(interned);
            }
        }
    }
    // Runs after an early stop too, because the cells before that point already carry their new
    // formats and the old layout no longer fits them.
    field.invalidateMetrics();
    field.relayoutFrom(0, 0);
    return complete;
}

// Cells with an entry in the format tables keep their look; those that fall back to the defaults
// take on the change. Unlike the range version, this does not lay the field out again.
void applyRecordAsDefault(const TextFormatRecord& record, RichEdit& field) {
    applyStyleToCharFormat(record, field.charFormat, field.contentVersion(), sizeCapLifted(field));
    applyStyleToParaFormat(record, field.paraFormat);
    field.invalidateMetrics();
}

}  // namespace textclassic
