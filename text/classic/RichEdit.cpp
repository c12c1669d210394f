/*
 * Keeps a field's text as an array of lines of cells and converts between a flat cell index and a
 * line and column by adding up line lengths. Cells refer to their formats by index into two tables
 * that interning fills without duplicates. Both constructors end in `initialise`, which leaves one
 * empty line, and `removeLines` puts one back when it takes the last, so the last line can be read
 * without a check. Selection changes go out through the hooks, whose default rewrap joins each
 * paragraph into one line.
 */
#include "text/classic/RichEdit.h"

#include <algorithm>
#include <cassert>

#include "display/swf/ScriptPlayer.h"
#include "text/classic/EDevice.h"
#include "text/classic/StyleSheet.h"
#include "text/layout/CTTextDevice.h"

namespace textclassic {

namespace {

RichEditHooks& noHooks() {
    // One instance shared by all fields constructed without hooks, so `hooks` is never null after
    // construction.
    static RichEditHooks hooks;
    return hooks;
}

// The first equal entry, else a new one at the end.
template <class Format>
uint32_t intern(std::vector<Format>& table, const Format& format) {
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].equals(format)) return uint32_t(i);
    // Tables grow one entry at a time, so testing for equality is enough; the last index handed
    // out is 65535, which still fits a cell's 16 bits.
    if (table.size() == RichEdit::kMaxFormats) return RichEdit::kNoFormat;
    table.push_back(format);
    return uint32_t(table.size() - 1);
}

}  // namespace

// Members are set in declaration order: the device receives the field before its lines and format
// tables are constructed.
RichEdit::RichEdit(const coreplayer::ScriptPlayer* movie, const EditTextRecord& record, RichEditHooks* hooks)
    : movie_(movie),
      swfVersion(movie ? movie->getSwfVersion() : kNoMovieVersion),
      hooks(hooks ? hooks : &noHooks()),
      ownerRecord(record),
      device_(std::make_unique<CTTextDevice>(*this)) {
    initialise(&record);
}

RichEdit::RichEdit(const coreplayer::ScriptPlayer* movie, const ECharFormat& format, RichEditHooks* hooks)
    : movie_(movie),
      swfVersion(movie ? movie->getSwfVersion() : kNoMovieVersion),
      hooks(hooks ? hooks : &noHooks()),
      device_(std::make_unique<CTTextDevice>(*this)) {
    savedCharFormat = format;
    charFormat = savedCharFormat;
    initialise(nullptr);
}

// The draw caches go with the field; their edges return to the owner's player.
RichEdit::~RichEdit() {
    // Runs in the destructor body, while the lines, formats and device still exist; members are
    // destroyed only afterwards.
    unbindVariable();
    if (styleSheet) styledFieldCount.fetch_sub(1, std::memory_order_relaxed);
    freeDrawCaches();
}

void RichEdit::initialise(const EditTextRecord* record) {
    bounds = {0, 0, 0, 0};
    if (record) {
        editFlags = record->flags;
        laidOutWordWrap = record->has(kWordWrap) ? 1 : 0;
        // A border brings the background with it, whether or not the record asks for one.
        if (record->has(kBorder)) editFlags |= kBackground;
        autoSizeMode = record->has(kAutoSize) ? 1 : 0;
        maxChars = record->has(kHasMaxChars) ? record->maxChars : 0;
        if (record->has(kHasLayout)) {
            // In an HTML field the record's alignment is left out, while its margins, indent and
            // leading still apply.
            if (!record->has(kHtml)) paraFormat.align = storage::TextAlign(record->align & 3);
            paraFormat.leftMargin = record->leftMargin;
            paraFormat.rightMargin = record->rightMargin;
            paraFormat.indent = record->indent;
            paraFormat.leading = record->leading;
        }
        variableName = record->variableName;
        if (record->has(kHasInitialText)) initialText = record->initialText;
        bounds = recordBounds = record->bounds;
        // No paragraph format is passed because the layout fields were taken just above; the
        // result is also kept as the saved format.
        applyRecordFormats(charFormat, nullptr);
        savedCharFormat = charFormat;
    }
    lines.clear();
    insertLine(0);
}

bool RichEdit::textLengthIsSumOfLines() const {
    int64_t sum = 0;
    for (const auto& each : lines) sum += each->length;
    return sum == textLength;
}

// Checks only that indices lie inside the tables, not that an index still names the format it was
// given for.
bool RichEdit::formatIndicesStable() const {
    for (const auto& each : lines)
        for (int32_t i = 0; i < each->length; ++i)
            if (each->chars[size_t(i)].charFormat >= charFormats.size() ||
                each->chars[size_t(i)].paraFormat >= paraFormats.size())
                return false;
    return true;
}

std::optional<EChar> RichEdit::getCharAt(int64_t index) const {
    if (index < 0 || index >= textLength) return std::nullopt;
    const LineColumn at = findLineOfIndex(index);
    return line(at.line).chars[size_t(at.column)];
}

RichEdit::LineColumn RichEdit::findLineOfIndex(int64_t index) const {
    int64_t start = 0;
    index = std::max<int64_t>(index, 0);
    for (int32_t i = 0; i < lineCount(); ++i) {
        const int32_t length = line(i).length;
        if (index < start + length) return {i, int32_t(index - start)};
        start += length;
    }
    const ELine& last = line(lineCount() - 1);
    if (last.endsWithBreak()) return {lineCount(), 0};
    return {lineCount() - 1, last.length};
}

int64_t RichEdit::indexOfLineColumn(int32_t lineIndex, int32_t column) const {
    if (lineIndex < 0) return 0;
    int64_t start = 0;
    for (int32_t i = 0; i < lineIndex && i < lineCount(); ++i) start += line(i).length;
    if (lineIndex >= lineCount()) return start;
    // A column past the text stops before the break cell: column 9 of a line holding "ab" and CR
    // gives offset 2. A line index past the end gives the whole length.
    return start + std::clamp(column, 0, line(lineIndex).textLengthWithoutBreak());
}

int32_t RichEdit::getLineLength(int32_t lineIndex) const {
    return lineIndex >= 0 && lineIndex < lineCount() ? line(lineIndex).length : 0;
}

uint32_t RichEdit::internCharFormat(const ECharFormat& format) {
    return intern(charFormats, format);
}

uint32_t RichEdit::internParaFormat(const EParaFormat& format) {
    return intern(paraFormats, format);
}

// The pointer leads into the table's vector, so interning another format may invalidate it.
const ECharFormat* RichEdit::charFormatAt(uint32_t index) const {
    return index < charFormats.size() ? &charFormats[index] : nullptr;
}

const EParaFormat* RichEdit::paraFormatAt(uint32_t index) const {
    return index < paraFormats.size() ? &paraFormats[index] : nullptr;
}

void RichEdit::insertLine(int32_t index) {
    // Capacity grows by 8 at first, then doubles, and from 256 on grows by 256: 8, 16, up to 256,
    // 512, 768. Lines are held by pointer, so references to an `ELine` survive the growth.
    const size_t capacity = lines.capacity();
    if (lines.size() == capacity)
        lines.reserve(capacity < 8 ? capacity + 8 : std::min<size_t>(capacity, 256) + capacity);
    index = std::clamp(index, 0, lineCount());
    lines.insert(lines.begin() + index, std::make_unique<ELine>(*this));
}

void RichEdit::removeLines(int32_t first, int32_t last) {
    first = std::max(first, 0);
    last = std::min(last, lineCount() - 1);
    if (last < first) return;
    // The lengths must be subtracted while the lines still exist.
    for (int32_t i = first; i <= last; ++i) textLength -= line(i).length;
    lines.erase(lines.begin() + first, lines.begin() + last + 1);
    if (lines.empty()) insertLine(0);
}

void RichEdit::checkStorage() const {
    assert(hasAtLeastOneLine());
#ifdef ZUNDER_ASSERT_HEAVY
    assert(textLengthIsSumOfLines());
    assert(formatIndicesStable());
#endif
}

void RichEdit::markLayoutStale() {
    autoSizeValid = 0;
    textWidthCache = -1;
    glyphSizeCache = -1;
}

void RichEdit::invalidateMetrics() {
    // Formats are invalidated in place, so the indices held by cells stay good.
    for (ECharFormat& format : charFormats) format.invalidate();
    charFormat.invalidate();
    for (auto& each : lines) each->invalidateLayout();
    markLayoutStale();
}

std::u16string RichEdit::text() const {
    std::u16string units;
    units.reserve(size_t(textLength));
    for (const auto& each : lines)
        for (int32_t i = 0; i < each->length; ++i) units += char16_t(each->chars[size_t(i)].code);
    return units;
}

// After a join `i` stays put, since the longer line may still lack a break: "ab", "cd" and "ef"
// with CR become one line in two rounds.
void RichEdit::joinParagraphs(int32_t first) {
    for (int32_t i = std::max(first, 0); i + 1 < lineCount();) {
        ELine& current = line(i);
        if (current.endsWithBreak()) {
            ++i;
            continue;
        }
        ELine& next = line(i + 1);
        // The cells are copied before the next line is removed, because that line owns them.
        current.insertChars(current.length, next.chars.get(), next.length, false);
        removeLines(i + 1, i + 1);
    }
}

void RichEdit::setSelection(int64_t start, int64_t end, bool quietCaret) {
    // Each end is clamped on its own and they are not put in order, so start may exceed end.
    selectionStart = std::clamp<int64_t>(start, 0, textLength);
    selectionEnd = std::clamp<int64_t>(end, 0, textLength);
    // A 0..0 selection leaves the remembered one untouched.
    if (selectionStart != 0 || selectionEnd != 0) {
        lastSelectionStart = selectionStart;
        lastSelectionEnd = selectionEnd;
    }
    hooks->selectionMoved(*this, quietCaret);
}

// `last` is ignored: joining runs to the end of the field.
void RichEditHooks::rewrap(RichEdit& field, int32_t first, int32_t /*last*/) {
    field.joinParagraphs(first);
}

void RichEditHooks::rewrapLineLegacy(RichEdit& field, int32_t line) {
    field.joinParagraphs(line);
}

}  // namespace textclassic
