// The hover and active styles of the link under the pointer in a field with a style
// sheet.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

#include "text/classic/RichEdit.h"
#include "text/classic/StyleSheet.h"
#include "text/classic/TextFormatRanges.h"

namespace textclassic {

namespace {

// Two cells belong to one link when they share a format or their formats name one URL.
bool sameLink(const RichEdit& field, uint16_t format, uint16_t other) {
    // Two formats without a URL also compare equal here, so the caller first checks that its own
    // cell has one.
    if (format == other) return true;
    const ECharFormat* a = field.charFormatAt(format);
    const ECharFormat* b = field.charFormatAt(other);
    return a && b && a->url == b->url;
}

}  // namespace

// Finds the link's full range by walking outward from the cell under the point, across line ends,
// then swaps the styling only if state or range differs from the last call. No hit, or a cell
// without a URL, gives state 0 over -1..-1.
bool RichEdit::updateLinkHover(Zunder::SPOINT point, bool buttonDown) {
    int32_t state = 0;
    int64_t start = -1, end = -1;
    if (const std::optional<LineColumn> at = cellUnderPoint(point.x, point.y)) {
        const int64_t index = indexOfLineColumn(at->line, at->column);
        const std::optional<EChar> cell = index >= 0 ? getCharAt(index) : std::nullopt;
        const ECharFormat* format = cell ? charFormatAt(cell->charFormat) : nullptr;
        if (format && !format->url.empty()) {
            start = index;
            end = index + 1;
            for (std::optional<EChar> before; start > 0 && (before = getCharAt(start - 1)) &&
                                              sameLink(*this, cell->charFormat, before->charFormat);)
                --start;
            for (std::optional<EChar> after; end < textLength && (after = getCharAt(end)) &&
                                             sameLink(*this, cell->charFormat, after->charFormat);)
                ++end;
            state = buttonDown ? 2 : 1;
        }
    }
    if (state == anchorStyle_.state && start == anchorStyle_.start && end == anchorStyle_.end) return false;
    // The old cells go back before new ones are copied. When a press turns state 1 into 2 on the
    // same link, copying first would save the hover formats as if they were the link's own.
    if (!anchorStyle_.savedCells.empty()) {
        restoreCells(anchorStyle_.start, anchorStyle_.savedCells.data());
        if (state == 0) relayoutFrom(std::max(0, findLineOfIndex(anchorStyle_.start).line - 1), 0);
    }
    anchorStyle_ = AnchorStyle{state, start, end, {}};
    if (state != 0) {
        // Copied before the style is applied, and even when the sheet has no matching style, so
        // the next change always has cells to write back.
        anchorStyle_.savedCells = copyCells(start, end);
        if (styleSheet)
            if (const storage::TextFormatRecord* style =
                    styleSheet->getStyle(state == 2 ? "a:active" : "a:hover"))
                applyRecordToRange(*style, *this, start, end);
    }
    return true;
}

}  // namespace textclassic
