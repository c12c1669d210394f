// Where the columns of a classic text field's lines lie, from the runs kept in each line,
// and the metrics of a line.

#include <algorithm>
#include <cmath>

#include "text/classic/EDevice.h"
#include "text/classic/LineLayout.h"
#include "text/classic/LineRuns.h"

namespace textclassic {

using namespace linegeometry;

namespace {

int32_t truncated(double x) {
    return int32_t(std::clamp(std::trunc(x), double(INT32_MIN), double(INT32_MAX)));
}

}  // namespace

RichEdit::LineMetrics RichEdit::lineMetrics(int32_t lineIndex) {
    EDevice& device = *device_;
    const DeviceBracket bracket(device);
    ELine& current = line(lineIndex);
    const EParaFormat& p = paragraphOf(*this, lineIndex);
    device.computeFormatMetrics(charFormat);
    if (!current.metricsValid) {
        int32_t ascent = 0;
        int32_t descent = 0;
        if (current.length == 0) {
            ascent = charFormat.ascent;
            descent = charFormat.descent;
        }
        int32_t previous = -1;
        for (int32_t i = 0; i < current.length; ++i) {
            const uint16_t index = current.chars[size_t(i)].charFormat;
            if (index == previous || index >= charFormats.size()) continue;
            previous = index;
            ECharFormat& format = charFormats[index];
            device.computeFormatMetrics(format);
            ascent = std::max(ascent, format.ascent);
            descent = std::max(descent, format.descent);
        }
        const int32_t leading = toDeviceUnits(p.leading, true);
        int64_t height = int64_t(ascent) + descent + leading;
        if (swfVersion >= 8 && height < 0) height = 0;
        current.ascent = ascent;
        current.descent = descent;
        current.leading = leading;
        current.height = int32_t(std::clamp<int64_t>(height, INT32_MIN, INT32_MAX));
        current.metricsValid = 1;
    }
    return {current.ascent, current.descent, current.leading, current.height};
}

double RichEdit::columnX(int32_t lineIndex, int32_t column, int32_t* lineEnd, bool unaligned) {
    EDevice& device = *device_;
    const DeviceBracket bracket(device);
    LineLayoutInfo info;
    layoutLineRuns(lineIndex, info);
    const EParaFormat& p = *info.paraFormat;
    const ELine& current = line(lineIndex);
    const bool password = has(kPassword);
    int64_t left = bounds.xmin;
    int64_t right = bounds.xmax;
    if (swfVersion > 8 && bounds.isEmpty()) left = right = 0;
    int64_t offset = int64_t(info.indent) + info.leftMargin;
    if (swfVersion >= 8 && offset < 0) offset = 0;
    const int64_t start = std::min(left + offset, right);
    if (swfVersion < 7 && !lineEnd && column == 0 && unaligned) return double(start);

    const bool aligned = !unaligned;
    const TrailingBlanks blanks = swfVersion >= 7 && aligned && p.align != storage::TextAlign::Left
                                      ? trailingBlanks(*this, lineIndex)
                                      : TrailingBlanks{};
    const bool counting =
        swfVersion >= 8 && aligned && !blanks.paragraphEnd && p.align == storage::TextAlign::Justify;
    int32_t spacesBefore = 0;
    int32_t spacesTotal = 0;
    int32_t lineSpaces = 0;
    int32_t spacesBeforeColumn = 0;
    if (counting) {
        for (int32_t i = 0; i < current.length; ++i) {
            if (current.chars[size_t(i)].code != kSpace) continue;
            ++lineSpaces;
            if (i < column) ++spacesBeforeColumn;
        }
    }

    double x = double(start);
    double columnAt = -1;
    bool placed = false;
    int32_t runStart = 0;
    for (const LineRun& run : info.layout->runs) {
        const bool tabRun = !password && current.chars[size_t(runStart)].code == kTab;
        if (runStart == column) {
            columnAt = x;
            placed = true;
        } else if (runStart < column && column < runStart + run.cells && !tabRun) {
            const EChar& first = current.chars[size_t(runStart)];
            if (const ECharFormat* format = charFormatAt(first.charFormat)) device.selectFormat(*format);
            const int32_t count = column - runStart;
            double width = 0;
            if (password) {
                const std::vector<EChar> masked = maskedCopy(&first, count);
                width = device.measureText(masked.data(), 0, count, nullptr);
            } else {
                const uint16_t next =
                    column == runStart + run.cells - 1 ? 0 : current.chars[size_t(column)].code;
                width = device.measureText(&first, next, count, nullptr);
            }
            columnAt = x + width;
            placed = true;
            if (!lineEnd && unaligned) return columnAt;
        }
        if (counting) {
            spacesBefore = tabRun ? 0 : spacesBeforeColumn;
            spacesTotal = tabRun ? 0 : lineSpaces;
        }
        x += run.width;
        runStart += run.cells;
    }
    const double end = x;
    if (!placed) columnAt = end;

    if (aligned) {
        const int64_t available = std::max<int64_t>(right - start - info.rightMargin, 0);
        double trimmed = swfVersion >= 8 ? end - blanks.width : end;
        int64_t shift = 0;
        switch (p.align) {
            case storage::TextAlign::Right:
                shift = start + available - truncated(trimmed) - 1;
                break;
            case storage::TextAlign::Center:
                shift = (start + available - truncated(trimmed)) >> 1;
                break;
            case storage::TextAlign::Justify:
                if (swfVersion >= 8 && current.length > 0) {
                    const ECharFormat* last =
                        charFormatAt(current.chars[size_t(current.length - 1)].charFormat);
                    if (last) trimmed -= toDeviceUnits(last->letterSpacing, false);
                    const int32_t spaces = spacesTotal - blanks.count;
                    if (spaces >= 1) {
                        shift = start + available - truncated(trimmed);
                        if (spacesBefore <= spaces) shift = shift * spacesBefore / spaces;
                    }
                }
                break;
            default:
                break;
        }
        if (shift >= 1) {
            columnAt += double(shift);
            if (lineEnd) *lineEnd = truncated(end + double(shift));
            return columnAt;
        }
    }
    if (lineEnd) *lineEnd = truncated(end);
    return columnAt;
}

int32_t RichEdit::findBreakColumn(int32_t lineIndex, int32_t x, bool unaligned) {
    if (lineIndex < 0 || lineIndex >= lineCount()) return 0;
    int32_t lo = 0;
    int32_t hi = line(lineIndex).length;
    while (lo <= hi) {
        const int32_t mid = (lo + hi) >> 1;
        const int32_t at = truncated(columnX(lineIndex, mid, nullptr, unaligned));
        if (at == x) return mid;
        if (at > x)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return lo;
}

}  // namespace textclassic
