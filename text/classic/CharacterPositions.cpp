// Where the columns of a classic text field's lines lie, from the runs kept in each line;
// the metrics of a line; the line and character under a point; scroll limits, the size
// of the text and the index queries of the script API.

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "base/geom/CoordinateUnits.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "text/classic/EDevice.h"
#include "text/classic/LineLayout.h"
#include "text/classic/LineRuns.h"

namespace textclassic {

using namespace linegeometry;

namespace {

// What the boundaries scripts read are moved by, in twips on each axis, from version 9.
constexpr int64_t kScriptBoundaryShift = 40;

// Drops the fraction toward zero, so -2.7 gives -2, and clamps first because casting a double
// outside the int32_t range is undefined.
int32_t truncated(double x) {
    return int32_t(std::clamp(std::trunc(x), double(INT32_MIN), double(INT32_MAX)));
}

}  // namespace

// Takes the largest ascent and the largest descent among the formats used in the line, which may
// come from different characters, and adds the paragraph's leading. The result is kept in the line
// and reused while metricsValid is set, so whatever changes the line's characters or formats has
// to clear that flag.
RichEdit::LineMetrics RichEdit::lineMetrics(int32_t lineIndex) {
    EDevice& device = *device_;
    const DeviceBracket bracket(device);
    ELine& current = line(lineIndex);
    const EParaFormat& p = paragraphOf(*this, lineIndex);
    device.computeFormatMetrics(charFormat);
    if (!current.metricsValid) {
        int32_t ascent = 0;
        int32_t descent = 0;
        // An empty line has no characters to measure, so the field's own format gives it its
        // height.
        if (current.length == 0) {
            ascent = charFormat.ascent;
            descent = charFormat.descent;
        }
        // No uint16_t index equals -1, so the first character is looked at. After that a stretch
        // of characters sharing one format is measured once.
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
        // A strongly negative leading can outweigh the glyphs: ascent 200, descent 50 and leading
        // -300 give -50. From version 8 such a line has height 0; before that the negative height
        // stays and moves the following lines up.
        if (swfVersion >= 8 && height < 0) height = 0;
        current.ascent = ascent;
        current.descent = descent;
        current.leading = leading;
        current.height = int32_t(std::clamp<int64_t>(height, INT32_MIN, INT32_MAX));
        current.metricsValid = 1;
    }
    return {current.ascent, current.descent, current.leading, current.height};
}

// Finds the x of a column's left edge by adding up run widths from the line's start and measuring
// only the part of the run that holds the column. A column at or past the last cell gets the end
// of the line. Unless unaligned is set, the shift for right, centered or justified text is added
// at the end. When lineEnd is given it receives the line's right end, which is why the walk then
// goes on past the column.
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
    // An indent wider than the box is held at the right edge, so a line never starts beyond it.
    const int64_t start = std::min(left + offset, right);
    // Nothing after this point could change the answer for the first column, so no trailing blanks
    // are looked up and no run is measured.
    if (swfVersion < 7 && !lineEnd && column == 0 && unaligned) return double(start);

    const bool aligned = !unaligned;
    const TrailingBlanks blanks = swfVersion >= 7 && aligned && p.align != storage::TextAlign::Left
                                      ? trailingBlanks(*this, lineIndex)
                                      : TrailingBlanks{};
    // The last line of a paragraph is left out, so it is not stretched. With the counts left at
    // zero the justify case below finds no spaces to widen.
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
                // A password field shows mask characters, so their widths are measured instead of
                // those of the real text.
                const std::vector<EChar> masked = maskedCopy(&first, count);
                width = device.measureText(masked.data(), 0, count, nullptr);
            } else {
                const uint16_t next =
                    column == runStart + run.cells - 1 ? 0 : current.chars[size_t(column)].code;
                width = device.measureText(&first, next, count, nullptr);
            }
            columnAt = x + width;
            placed = true;
            // With no alignment to apply and no line end asked for, the remaining runs cannot
            // affect the result.
            if (!lineEnd && unaligned) return columnAt;
        }
        // Each run overwrites both counts, so the last run decides. A line that ends in a tab run
        // gets zeros and is not stretched.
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
        // The room between the start and the right margin, never negative, so start + available is
        // the edge that text is aligned to. With start 40, available 960 and text ending at 700,
        // right alignment shifts by 40 + 960 - 700 - 1 = 299 and centering by 300 >> 1 = 150.
        const int64_t available = std::max<int64_t>(right - start - info.rightMargin, 0);
        // From version 8 trailing blanks do not count toward the width, so the last visible
        // character is what gets aligned.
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
                    // Trailing blanks take no share of the gap. Each column moves by the part of
                    // the gap that belongs to the spaces before it: with 4 spaces of which 1
                    // trails, and a gap of 90, a column after two spaces moves by 90 * 2 / 3 = 60.
                    // A column past all the widened spaces moves by the full gap.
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
        // A line wider than the room gives a zero or negative shift, which is ignored, so overlong
        // text stays at its start and runs out to the right.
        if (shift >= 1) {
            columnAt += double(shift);
            if (lineEnd) *lineEnd = truncated(end + double(shift));
            return columnAt;
        }
    }
    if (lineEnd) *lineEnd = truncated(end);
    return columnAt;
}

// Binary search over the column edges, which relies on columnX not decreasing along the line. An
// edge equal to x returns its own column; otherwise the result is the first column whose edge lies
// beyond x. With edges 0, 100, 200 and 300, x = 150 gives 2, x = 100 gives 1 and x = 500 gives 4,
// one more than the line's length. The character under x is therefore usually the result minus
// one, and callers must handle both 0 and length + 1.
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

// With a single character format and a single paragraph format, the first line's height stands for
// all lines. Zero tells the caller to add up the lines itself.
int32_t RichEdit::uniformLineHeight() {
    if (charFormats.size() != 1 || paraFormats.size() != 1) return 0;
    return lineMetrics(0).height;
}

// Walks the shown lines from scrollV down to the one holding y, then searches its columns. With
// nearest the result is the closer edge of the character hit, otherwise the character itself. With
// exact a point below the last shown line gives {-1, -1}; without it that line takes the point.
RichEdit::LineColumn RichEdit::locatePoint(int32_t x, int32_t y, bool nearest, bool exact) {
    const DeviceBracket bracket(*device_);
    // The inner max keeps the upper limit from falling below the lower one in an inverted box,
    // which std::clamp does not allow.
    x = std::clamp(x, bounds.xmin, std::max(bounds.xmin, bounds.xmax));
    y = std::clamp(y, bounds.ymin, std::max(bounds.ymin, bounds.ymax));
    int32_t found = -1;
    int64_t top = bounds.ymin;
    for (int32_t i = std::max(scrollV, 0); i < lineCount(); ++i) {
        const int64_t bottom = top + lineMetrics(i).height;
        const bool last = i == lineCount() - 1 || bottom >= bounds.ymax;
        if ((top <= y && y < bottom) || (last && !exact)) {
            found = i;
            break;
        }
        if (last) return {-1, -1};
        top = bottom;
    }
    // Reached without a line only when scrollV is past the last line and the loop never ran.
    if (found < 0) return exact ? LineColumn{-1, -1} : LineColumn{lineCount() - 1, 0};
    // The point is relative to the box while column edges are relative to the unscrolled text, so
    // scrollH is added here and taken off again in the midpoint test below.
    int32_t column =
        findBreakColumn(found, int32_t(std::clamp<int64_t>(int64_t(scrollH) + x, INT32_MIN, INT32_MAX)));
    // Column 0 has no character before it, and length + 1, meaning right of the text, is passed on
    // unchanged. In between, with edges 100 and 200 and no scrolling, x = 140 goes back to the
    // first edge and x = 160 stays at the second.
    if (column >= 1 && column <= line(found).length) {
        if (nearest) {
            const int64_t x1 = truncated(columnX(found, column - 1));
            const int64_t x2 = truncated(columnX(found, column));
            if (x < (x1 + x2) / 2 - scrollH) --column;
        } else {
            --column;
        }
    }
    return {found, column};
}

int64_t RichEdit::indexAtPoint(int32_t x, int32_t y) {
    const LineColumn at = locatePoint(x, y, true, false);
    return indexOfLineColumn(at.line, at.column);
}

// An empty last line, such as the one after a final break, does not count in fields the user
// cannot edit or that have a style sheet. An editable field keeps it, since the caret can stand
// there.
int32_t RichEdit::countedLines() const {
    int32_t n = lineCount();
    if ((isReadOnly() || hasStyleSheet()) && n > 0 && line(n - 1).length == 0) --n;
    return n;
}

int32_t RichEdit::getMaxScrollV() {
    if (lineCount() < 2) return 0;
    const DeviceBracket bracket(*device_);
    const int32_t n = countedLines();
    int64_t below = 0;
    // Starting below zero cancels the last line's positive leading, which the loop adds to every
    // line from version 8, so empty space under the last line never forces a scroll.
    if (swfVersion >= 8 && n > 1) below = -std::max(lineMetrics(n - 1).leading, 0);
    const int64_t space = int64_t(bounds.ymax) - bounds.ymin;
    for (int32_t i = n - 1; i >= 0; --i) {
        const LineMetrics metrics = lineMetrics(i);
        int64_t need = int64_t(metrics.ascent) + metrics.descent + below;
        if (swfVersion >= 8) need += std::max(metrics.leading, 0);
        if (need > space) return std::min(lineCount() - 1, i + 1);
        below += metrics.height;
    }
    return 0;
}

int32_t RichEdit::getVisibleLineCount() {
    const DeviceBracket bracket(*device_);
    int32_t count = 0;
    int64_t y = bounds.ymin;
    for (int32_t i = std::max(scrollV, 0); i < lineCount(); ++i) {
        const LineMetrics metrics = lineMetrics(i);
        // Only the glyphs have to fit; the leading under the last shown line may fall outside the
        // box.
        if (y + metrics.ascent + metrics.descent > bounds.ymax) break;
        ++count;
        y += metrics.height;
    }
    // A box too low for even one line still reports one.
    return std::max(count, 1);
}

int32_t RichEdit::heightAboveScrollV() {
    const DeviceBracket bracket(*device_);
    int64_t height = 0;
    // The smaller bound covers a scrollV that is past the last line.
    for (int32_t i = 0; i < std::min(scrollV, lineCount()); ++i) height += lineMetrics(i).height;
    return int32_t(std::clamp<int64_t>(height, INT32_MIN, INT32_MAX));
}

// Adds up the counted lines and, from version 8, leaves out the leading under the last one when
// there are at least two. Three lines of height 240 with leading 40 give 720 - 40 = 680.
int32_t RichEdit::getTextHeight() {
    const DeviceBracket bracket(*device_);
    const int32_t n = countedLines();
    if (n <= 0) return 0;
    int64_t height = 0;
    // Multiplying avoids visiting every line. A zero, whether from mixed formats or a real zero
    // height, falls to the loop, which also handles it correctly.
    if (const int32_t uniform = uniformLineHeight()) {
        height = int64_t(uniform) * n;
        if (n >= 2 && swfVersion >= 8) height -= lineMetrics(0).leading;
    } else {
        for (int32_t i = 0; i < n; ++i) height += lineMetrics(i).height;
        if (n >= 2 && swfVersion >= 8) height -= lineMetrics(n - 1).leading;
    }
    return int32_t(std::clamp<int64_t>(height, INT32_MIN, INT32_MAX));
}

// The widest line's extent, kept in textWidthCache, where a negative value means not computed.
// Anything that changes the text, the formats or the box has to reset it.
int32_t RichEdit::getTextWidth() {
    if (textWidthCache >= 0) return textWidthCache;
    const DeviceBracket bracket(*device_);
    int64_t widest = 0;
    for (int32_t i = 0; i < lineCount(); ++i) {
        int32_t end = 0;
        const int32_t start = truncated(columnX(i, 0, &end));
        // From version 7 a line is measured from where it starts, so indent and alignment do not
        // count; earlier versions measure from the box's left edge and include them.
        widest = std::max<int64_t>(widest, int64_t(end) - (swfVersion >= 7 ? start : bounds.xmin));
    }
    // The lower bound of zero keeps a computed width from being mistaken for an empty cache.
    textWidthCache = int32_t(std::clamp<int64_t>(widest, 0, INT32_MAX));
    return textWidthCache;
}

int32_t RichEdit::getMaxScrollH() {
    if (has(kWordWrap)) return 0;
    const DeviceBracket bracket(*device_);
    const int64_t xmin = swfVersion >= 9 && bounds.isEmpty() ? 0 : bounds.xmin;
    int64_t widest = 0;
    for (int32_t i = 0; i < lineCount(); ++i) {
        int32_t end = 0;
        columnX(i, 0, &end);
        widest = std::max(widest, end - xmin);
    }
    const int64_t width = int64_t(bounds.xmax) - bounds.xmin;
    const int64_t limit =
        isReadOnly() || hasStyleSheet() ? widest - width : widest + std::max<int64_t>(16, width / 4) - width;
    return int32_t(std::clamp<int64_t>(limit, 0, INT32_MAX));
}

// Without embedded fonts the length goes back through the inverse of the text matrix, and a matrix
// that cannot be inverted falls back to plain conversion. Both ways return a size without its
// sign, so a caller that needs the sign must restore it.
double RichEdit::toPixels(double length) const {
    if (!has(kEmbeddedFonts)) {
        Zunder::MATRIX inverse;
        if (textMatrix.invert(inverse, movie_ ? movie_->player : nullptr)) {
            const double a = inverse.getA();
            const double b = inverse.getB();
            return coreplayer::twipsToPixels(std::hypot(length * a, length * b));
        }
    }
    return coreplayer::twipsToPixels(std::fabs(length));
}

std::optional<RichEdit::ScriptLineMetrics> RichEdit::getLineMetrics(int32_t lineIndex) {
    if (lineIndex < 0 || lineIndex >= lineCount()) return std::nullopt;
    const DeviceBracket bracket(*device_);
    const LineMetrics metrics = lineMetrics(lineIndex);
    ScriptLineMetrics out;
    out.ascent = toPixels(metrics.ascent);
    out.descent = toPixels(metrics.descent);
    out.height = toPixels(metrics.height);
    out.leading = toPixels(metrics.leading);
    // toPixels dropped the sign. From version 10 a negative leading is reported as negative;
    // before that scripts read its absolute value.
    if (swfVersion >= 10 && metrics.leading < 0) out.leading = -out.leading;
    int32_t end = 0;
    const double start = columnX(lineIndex, 0, &end);
    out.x = toPixels(start);
    out.width = toPixels(end - start);
    return out;
}

// Finds the line and column of a character and builds its rectangle from two column edges and the
// line's ascent and descent. With allowEnd it serves as a caret position instead: the index may
// equal textLength and the rectangle has no width. False means the index is out of range, its line
// is not shown, or the character has no width.
bool RichEdit::getCharBoundaries(int64_t index, Zunder::SRECT& rect, bool allowEnd) {
    if (index < 0 || index > textLength || (index == textLength && !allowEnd)) return false;
    const DeviceBracket bracket(*device_);
    int64_t total = 0;
    int64_t y = bounds.ymin;
    int32_t found = -1;
    int32_t column = 0;
    for (int32_t i = 0; i < lineCount(); ++i) {
        const int32_t length = line(i).length;
        if (index < total + length || (allowEnd && index == total + length)) {
            found = i;
            column = int32_t(index - total);
            break;
        }
        total += length;
        // From version 13 lines scrolled off the top add nothing, so y is relative to the first
        // shown line; earlier versions measure it from the start of the text.
        if (swfVersion < 13 || i >= scrollV) y += lineMetrics(i).height;
    }
    if (found < 0 || found < scrollV || found > int64_t(scrollV) + getVisibleLineCount()) return false;
    const int32_t x1 = truncated(columnX(found, column));
    const int32_t x2 = allowEnd ? x1 : truncated(columnX(found, column + 1));
    if (!allowEnd && x1 == x2) return false;
    const LineMetrics metrics = lineMetrics(found);
    const auto clamped = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    Zunder::SPOINT topLeft{x1, clamped(y)};
    Zunder::SPOINT bottomRight{x2, clamped(y + metrics.ascent + metrics.descent)};
    if (!has(kEmbeddedFonts)) {
        hooks->stageToOwner(*this, topLeft);
        hooks->stageToOwner(*this, bottomRight);
    }
    if (swfVersion >= 9 && hasOwner()) {
        for (Zunder::SPOINT* corner : {&topLeft, &bottomRight}) {
            corner->x = clamped(int64_t(corner->x) + kScriptBoundaryShift);
            corner->y = clamped(int64_t(corner->y) + kScriptBoundaryShift);
        }
    }
    rect = {topLeft.x, bottomRight.x, topLeft.y, bottomRight.y};
    return true;
}

// The boundaries scripts read from version 9 are shifted by the gutter; the caret is
// where the field draws it.
bool RichEdit::getCaretRect(int64_t index, Zunder::SRECT* rect) {
    if (!getCharBoundaries(index, *rect, true)) return false;
    // This condition must stay the same as the one under which getCharBoundaries adds the shift,
    // or the caret would be drawn away from its character.
    if (swfVersion >= 9 && hasOwner()) {
        for (int32_t* side : {&rect->xmin, &rect->xmax, &rect->ymin, &rect->ymax})
            *side = int32_t(std::clamp<int64_t>(int64_t(*side) - kScriptBoundaryShift, INT32_MIN, INT32_MAX));
    }
    return true;
}

// Converts a point in pixels to the field's units and finds its line, along with the index of that
// line's first character and its bottom edge. The field must have at least one line. A point that
// lies on no line ends on the last one examined, so callers that refuse such points test the
// returned coordinates themselves.
RichEdit::PointHit RichEdit::findLineAtPoint(double x, double y) {
    const bool record = hasOwner();
    const double shiftX = record && swfVersion >= 9 ? 1 : -1;
    const double shiftY = record && swfVersion >= 9 ? -1 : -2;
    PointHit hit;
    hit.x = int32_t(std::clamp<int64_t>(
        int64_t(bounds.xmin) + toDeviceUnits(truncated(coreplayer::pixelsToTwips(x + shiftX)), false),
        INT32_MIN, INT32_MAX));
    // Kept apart from y, relative to the top of the box, so callers can recognize a point above
    // the box by its sign.
    hit.convertedY = toDeviceUnits(truncated(coreplayer::pixelsToTwips(y + shiftY)), true);
    hit.y = int32_t(std::clamp<int64_t>(int64_t(bounds.ymin) + hit.convertedY, INT32_MIN, INT32_MAX));
    int64_t base = 0;
    const int32_t first = std::clamp(scrollV, 0, lineCount() - 1);
    for (int32_t i = 0; i < first; ++i) base += line(i).length;
    int64_t top = bounds.ymin;
    for (int32_t i = first; i < lineCount(); ++i) {
        const int64_t bottom = top + lineMetrics(i).height;
        hit.line = i;
        hit.base = base;
        hit.bottom = int32_t(std::clamp<int64_t>(bottom, INT32_MIN, INT32_MAX));
        if ((top <= hit.y && hit.y < bottom) || i == lineCount() - 1 || bottom >= bounds.ymax) break;
        base += line(i).length;
        top = bottom;
    }
    return hit;
}

std::optional<RichEdit::LineColumn> RichEdit::cellUnderPoint(int32_t x, int32_t y) {
    // Tested before the search because locatePoint would pull an outside point onto the box's edge
    // and report a character there.
    if (x < bounds.xmin || x > bounds.xmax || y < bounds.ymin || y > bounds.ymax) return std::nullopt;
    const LineColumn at = locatePoint(x, y, false, true);
    if (at.line < 0 || at.line >= lineCount()) return std::nullopt;
    return at;
}

// The character whose column holds the point, on the shown line the point lies on; a
// break or any other character without width is never under a point.
bool RichEdit::characterAtPoint(int32_t x, int32_t y) {
    const std::optional<LineColumn> under = cellUnderPoint(x, y);
    // A point to the right of the text comes back as column length + 1 and is refused here.
    if (!under || under->column < 0 || under->column >= getLineLength(under->line)) return false;
    const LineColumn at = *under;
    const DeviceBracket bracket(*device_);
    const int64_t column = int64_t(x) + scrollH;
    // A point on the boundary of two characters is found in the first; it lies in the
    // second.
    int32_t index = at.column;
    if (index + 1 < getLineLength(at.line) && column >= truncated(columnX(at.line, index + 1))) ++index;
    return truncated(columnX(at.line, index)) <= column && column < truncated(columnX(at.line, index + 1));
}

// Gives -1 outside the box and also inside it when the point is left or right of the line's text.
int32_t RichEdit::getCharIndexAtPoint(double x, double y) {
    const DeviceBracket bracket(*device_);
    const PointHit hit = findLineAtPoint(x, y);
    if (hit.x < bounds.xmin || hit.convertedY < 0 || hit.x > bounds.xmax || hit.y > bounds.ymax) return -1;
    int32_t end = 0;
    const double start = columnX(hit.line, 0, &end);
    if (hit.x > end || hit.x < truncated(start)) return -1;
    // The search returns the edge after the character, so one is taken off: a line starting at
    // index 12 with result 3 gives character 14. A point exactly on the line's start returns 0,
    // which the max keeps at the first character.
    const int32_t column = findBreakColumn(hit.line, hit.x);
    return int32_t(hit.base + std::max(column - 1, 0));
}

// Unlike getCharIndexAtPoint it does not refuse points outside the text; one below the line found
// gives the index just past that line's characters.
int32_t RichEdit::getCharIndexNearestPoint(double x, double y) {
    const DeviceBracket bracket(*device_);
    const PointHit hit = findLineAtPoint(x, y);
    if (hit.y >= hit.bottom) return int32_t(hit.base + line(hit.line).length);
    const int32_t column = findBreakColumn(hit.line, hit.x);
    return int32_t(hit.base + std::max(column - 1, 0));
}

int32_t RichEdit::getLineIndexAtPoint(double x, double y) {
    const DeviceBracket bracket(*device_);
    const PointHit hit = findLineAtPoint(x, y);
    if (hit.x < bounds.xmin || hit.convertedY < 0 || hit.x > bounds.xmax || hit.y > bounds.ymax) return -1;
    return hit.line;
}

int32_t RichEdit::getLineIndexOfChar(int64_t index) const {
    if (index < 0 || index >= textLength) return -1;
    return findLineOfIndex(index).line;
}

int64_t RichEdit::getLineOffset(int32_t lineIndex) const {
    if (lineIndex < 0 || lineIndex >= lineCount()) return -1;
    int64_t offset = 0;
    for (int32_t i = 0; i < lineIndex; ++i) offset += line(i).length;
    return offset;
}

int64_t RichEdit::getFirstCharInParagraph(int64_t index) const {
    if (index < 0 || index > textLength) return -1;
    // Steps back over lines that only wrapped. A previous line that is empty or ends with a break
    // closes the paragraph before this one.
    int32_t at = findLineOfIndex(index).line;
    if (at >= lineCount()) return -1;
    while (at > 0 && line(at - 1).length > 0 && !line(at - 1).endsWithBreak()) --at;
    return getLineOffset(at);
}

// Returns the index of the paragraph's break, not the one after it: a four-character line at
// offset 0 that ends with its break gives 3. An empty line gives its own offset, and a last
// paragraph without a break gives textLength.
int64_t RichEdit::paragraphEnd(int64_t index) const {
    if (index < 0 || index > textLength) return -1;
    int32_t at = findLineOfIndex(index).line;
    if (at >= lineCount()) return -1;
    for (; at < lineCount(); ++at) {
        const ELine& each = line(at);
        if (each.length == 0) return getLineOffset(at);
        if (each.endsWithBreak()) return getLineOffset(at) + each.length - 1;
    }
    return textLength;
}

int64_t RichEdit::getParagraphLength(int64_t index) const {
    if (index < 0 || index > textLength) return -1;
    const int64_t start = getFirstCharInParagraph(index);
    if (start < 0) return -1;
    // The paragraph runs through its break, or to the end of the text.
    const int64_t end = paragraphEnd(index);
    const std::optional<EChar> last = getCharAt(end);
    // The break belongs to the paragraph, so start 0 with a break at 3 is a length of 4, while a
    // last paragraph from 4 to a textLength of 6 is 2.
    if (last && isLineBreak(last->code)) return end + 1 - start;
    return end - start;
}

std::optional<std::u16string> RichEdit::getLineText(int32_t lineIndex) const {
    if (lineIndex < 0 || lineIndex >= lineCount()) return std::nullopt;
    const ELine& each = line(lineIndex);
    std::u16string units;
    for (int32_t i = 0; i < each.length; ++i) units += char16_t(each.chars[size_t(i)].code);
    // Trailing breaks of any kind become a single carriage return. A line made up of just its
    // break is returned with the code it holds.
    if (each.length >= 2 && each.endsWithBreak()) {
        while (!units.empty() && isLineBreak(units.back())) units.pop_back();
        units += u'\r';
    }
    return units;
}

}  // namespace textclassic
