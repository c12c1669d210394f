// The text of a range of a classic text field as UTF-16 and as a script string, and the
// runs of cells that share their formats.

#include <algorithm>

#include "text/classic/RichEdit.h"
#include "vm/core/AvmCore.h"

namespace textclassic {

namespace {

// Visits the cells of [from, to) line by line; CR cells are visited too.
template <class Visit>
void walkCells(const RichEdit& field, int64_t from, int64_t to, Visit&& visit) {
    if (to <= from) return;
    const RichEdit::LineColumn start = field.findLineOfIndex(from);
    if (start.line >= field.lineCount()) return;
    int64_t walked = 0;
    int64_t index = std::max<int64_t>(from, 0);
    int32_t column = start.column;
    for (int32_t l = start.line; l < field.lineCount() && walked < to - from; ++l, column = 0) {
        const ELine& line = field.line(l);
        for (; column < line.length && walked < to - from; ++column, ++walked, ++index)
            visit(line.chars[size_t(column)], index);
    }
}

}  // namespace

std::u16string RichEdit::getTextUtf16(int64_t from, int64_t to, const char16_t* lineFeed) const {
    std::u16string units;
    walkCells(*this, from, to, [&](const EChar& cell, int64_t) {
        if (cell.code == 13) return;
        units += cell.code == 10 && lineFeed ? *lineFeed : char16_t(cell.code);
    });
    return units;
}

Quenvar::String* RichEdit::getTextString(Quenvar::AvmCore& core, int64_t from, int64_t to) const {
    const std::u16string units = getTextUtf16(from, to, nullptr);
    return core.newStringUTF16(units.data(), int32_t(std::min<size_t>(units.size(), size_t(INT32_MAX))));
}

std::vector<RichEdit::FormatRun> RichEdit::getFormatRuns(int64_t from, int64_t to) const {
    std::vector<FormatRun> runs;
    int64_t runStart = std::max<int64_t>(from, 0);
    int64_t after = runStart;
    bool first = true;
    uint16_t charIndex = 0;
    uint16_t paraIndex = 0;
    walkCells(*this, from, to, [&](const EChar& cell, int64_t index) {
        if (!first && (cell.charFormat != charIndex || cell.paraFormat != paraIndex)) {
            runs.push_back({runStart, index});
            runStart = index;
        }
        first = false;
        charIndex = cell.charFormat;
        paraIndex = cell.paraFormat;
        after = index + 1;
    });
    if (after > runStart) runs.push_back({runStart, after});
    return runs;
}

}  // namespace textclassic
