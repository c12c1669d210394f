// Line layout of a classic text field: unit conversion, measuring positions along a line
// (tabs, alignment, justification) and wrapping paragraphs into lines.
//
// Three wrapping procedures exist, chosen by the content version: `wrapParagraph` from
// version 8, `wrapLineBeforeSwf8` below. Both end a line that needs no cut with
// `finishLine`, which splits at a hard break met before the last cell, appends the empty
// line after a final break, or refills an unfinished line from the line after it.

#include "text/classic/LineLayout.h"
#include "base/geom/CoordinateUnits.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>
#include <vector>

#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "text/classic/EDevice.h"
#include "text/classic/LineBreakRules.h"
#include "text/classic/LineRuns.h"

namespace textclassic {

namespace linegeometry {

// The first cell decides for the whole line. An empty line, or a format index that is not found,
// takes the field's own paragraph format, so there is always a format to refer to.
const EParaFormat& paragraphOf(const RichEdit& field, int32_t line) {
    const ELine& cells = field.line(line);
    const EParaFormat* found = cells.length > 0 ? field.paraFormatAt(cells.chars[0].paraFormat) : nullptr;
    return found ? *found : field.paraFormat;
}

// An empty line before also counts as the end of a paragraph, because it has no last cell that
// could hold a break.
bool startsParagraph(const RichEdit& field, int32_t line) {
    if (line <= 0) return true;
    const ELine& before = field.line(line - 1);
    return before.length == 0 || before.endsWithBreak();
}

// The first-line indent applies where a paragraph starts; the block indent and the bullet's space
// apply to its wrapped lines as well. The terms are converted one by one and added in 64 bits, so
// extreme formats saturate instead of overflowing.
int32_t lineIndent(const RichEdit& field, int32_t line, const EParaFormat& paragraph) {
    const int64_t indent = (startsParagraph(field, line) ? field.toDeviceUnits(paragraph.indent, false) : 0) +
                           int64_t(field.toDeviceUnits(paragraph.blockIndent, false)) +
                           (paragraph.bullet ? field.toDeviceUnits(kBulletIndent, false) : 0);
    return int32_t(std::clamp<int64_t>(indent, INT32_MIN, INT32_MAX));
}

// Finds the first stop in stored order that lies strictly beyond x. Stops are whole pixels counted
// from the left margin. With an origin of 0, no scaling and stops at 50 and 100 pixels, x = 1000
// twips already stands on the first stop and moves on to 2000.
std::optional<int64_t> tabStopAfter(const RichEdit& field, int32_t line, const EParaFormat& paragraph,
                                    double x) {
    const int64_t origin =
        int64_t(field.bounds.xmin) + field.toDeviceUnits(field.effectiveLeftMargin(line, paragraph), false);
    for (int32_t s = 0; s < paragraph.tabCount; ++s) {
        const int64_t twips = coreplayer::wholePixelsToTwipsSaturated(paragraph.tabStops[size_t(s)]);
        const int64_t stop = origin + field.toDeviceUnits(int32_t(twips), false);
        if (double(stop) > x) return stop;
    }
    return std::nullopt;
}

// Default stops are multiples of four times the font leading, counted from coordinate 0 and not
// from the line's margin. With a leading of 60 the unit is 240, so x = 500 gives 740 / 240 = 3 and
// a stop at 720; x = 480 also gives 720, so a tab on a stop still advances.
std::optional<int64_t> defaultTabAfter(RichEdit& field, uint16_t charFormat, int64_t x) {
    const ECharFormat* format = field.charFormatAt(charFormat);
    if (!format) return std::nullopt;
    // The metrics are computed on a copy, which leaves the format stored in the field as it was.
    ECharFormat measured = *format;
    field.device().computeFormatMetrics(measured);
    const int64_t unit = 4 * int64_t(measured.fontLeading);
    if (unit == 0) return std::nullopt;
    return (x + unit) / unit * unit;
}

// Walks backwards from the end of the line and stops at the first cell that is neither a blank nor
// a line break. The result tells measureLine how much width and how many spaces to leave out of
// alignment, and whether the line closes its paragraph and so must not be justified.
TrailingBlanks trailingBlanks(RichEdit& field, int32_t lineIndex) {
    EDevice& device = field.device();
    const ELine& current = field.line(lineIndex);
    TrailingBlanks blanks;
    blanks.paragraphEnd = lineIndex == field.lineCount() - 1;
    int32_t lastSelected = -1;
    for (int32_t i = current.length - 1; i >= 0; --i) {
        const EChar& cell = current.chars[size_t(i)];
        if (cell.code == 10) {
            blanks.paragraphEnd = true;
            continue;
        }
        if (cell.code == 13) continue;
        if (cell.code != kSpace && cell.code != kNoBreakSpace) break;
        const DeviceBracket own(device);
        if (int32_t(cell.charFormat) != lastSelected) {
            if (const ECharFormat* format = field.charFormatAt(cell.charFormat)) device.selectFormat(*format);
            lastSelected = cell.charFormat;
        }
        const uint16_t next = i + 1 < current.length ? current.chars[size_t(i + 1)].code : 0;
        // Each blank is truncated by itself before it is added, so three blanks of 50.7 units
        // count as 150 and not as 152.
        blanks.width += int32_t(std::trunc(device.measureText(&cell, next, 1, nullptr)));
        ++blanks.count;
    }
    return blanks;
}

// Password fields are measured through this copy, so the field's real text stays untouched. The
// cells keep their character formats, and with them the size in which the mask is measured.
std::vector<EChar> maskedCopy(const EChar* cells, int32_t count) {
    std::vector<EChar> masked(cells, cells + count);
    for (EChar& each : masked) each.code = kPasswordMask;
    return masked;
}

}  // namespace linegeometry

using namespace linegeometry;

namespace {

// No more than this many cells of the first line estimate the width of a character.
constexpr int32_t kEstimateCells = 100;
// The first content version whose autosizing fields widen for their images.
constexpr int32_t kFirstVersionWideningForImages = 11;

bool isBlank(uint16_t code) {
    return code == kSpace || code == kNoBreakSpace;
}

int32_t truncatedTo32(double x) {
    return int32_t(std::clamp(std::trunc(x), double(INT32_MIN), double(INT32_MAX)));
}

// The code after `index` on a line, 0 past its end.
uint16_t codeAfter(const ELine& line, int32_t index) {
    return index + 1 < line.length ? line.chars[size_t(index + 1)].code : 0;
}

}  // namespace

int32_t RichEdit::toDeviceUnits(int32_t value, bool vertical) const {
    if (value == 0 || has(kEmbeddedFonts)) return value;
    const coreplayer::CorePlayer* player = movie_ ? movie_->player : nullptr;
    const bool floatPath =
        (swfVersion >= 8 && player && player->isSwf8OrLater()) || value < 1 || value > 65534;
    // A copy, so converting it between the two number forms leaves the field's matrix alone.
    Zunder::MATRIX m = textMatrix;
    if (floatPath) {
        if (!m.isFloat()) m.convertToFloat();
        const float scale = vertical ? m._fp.d : m._fp.a;
        const float product = float(value) * scale;
        // The bound is the largest float below 2^31. The test is written as a negation so that NaN
        // is caught as well and never reaches lrintf.
        if (!(std::fabs(product) < 2147483520.0f)) return product < 0 ? INT32_MIN : INT32_MAX;
        return int32_t(std::lrintf(product));
    }
    if (m.isFloat()) m.convertToFixed();
    const int64_t scale = vertical ? m._fixed.d : m._fixed.a;
    // 32768..65534 act as negative quantities.
    const int64_t shifted = int64_t(int16_t(uint16_t(value))) * 65536;
    const int64_t product = (scale * shifted) >> 16;
    return int32_t(std::clamp<int64_t>(product / 65536, INT32_MIN, INT32_MAX));
}

// Measures the cells from `from` up to but not including `to`, with the pen set at the start of
// the line whatever `from` is. A relative result is therefore a width, and an absolute one is a
// position on the line when `from` is 0. The wrapping code takes one absolute position and then
// adds or subtracts relative widths. With measureOnly the alignment is left out, which wrapping
// needs because it compares unshifted positions with the limit.
double RichEdit::measureLine(int32_t lineIndex, int32_t from, int32_t to, int32_t* outX, bool relative,
                             bool measureOnly, double penOffset) {
    EDevice& device = *device_;
    const DeviceBracket bracket(device);
    const ELine& current = line(lineIndex);
    const int32_t n = current.length;
    const EParaFormat& p = paragraphOf(*this, lineIndex);
    const int32_t version = swfVersion;
    const bool password = has(kPassword);

    int32_t offset = int32_t(std::clamp<int64_t>(
        int64_t(lineIndent(*this, lineIndex, p)) + toDeviceUnits(effectiveLeftMargin(lineIndex, p), false),
        INT32_MIN, INT32_MAX));
    const int32_t right = toDeviceUnits(effectiveRightMargin(lineIndex, p), false);
    // From version 8 a negative indent cannot pull a line out of the field on the left; in older
    // content it can.
    if (version >= 8 && offset < 0) offset = 0;
    // The start is held at or before the right edge and the room at zero or more, so margins wider
    // than the field leave an empty line area instead of a negative one.
    const int32_t start = int32_t(std::min<int64_t>(int64_t(bounds.xmin) + offset, bounds.xmax));
    const int32_t available = int32_t(std::max<int64_t>(int64_t(bounds.xmax) - start - right, 0));
    const int32_t end = current.textLengthWithoutBreak();

    device.computeFormatMetrics(charFormat);

    // Blanks at the end of the line do not count for alignment.
    const bool aligned = !measureOnly && version >= 8 && p.align != storage::TextAlign::Left;
    const TrailingBlanks blanks = aligned ? trailingBlanks(*this, lineIndex) : TrailingBlanks{};
    const bool paragraphEnd = blanks.paragraphEnd;
    const int32_t trailingWidth = blanks.width;
    const int32_t trailingCount = blanks.count;

    // The last line of a paragraph is not stretched, so its spaces need no counting.
    const bool justified =
        !measureOnly && version >= 8 && p.align == storage::TextAlign::Justify && !paragraphEnd;
    int32_t spacesBefore = 0;
    int32_t spacesTotal = 0;
    if (justified) {
        for (int32_t i = 0; i < n; ++i) {
            if (current.chars[size_t(i)].code != kSpace) continue;
            ++spacesTotal;
            if (i >= 1 && i < to) ++spacesBefore;
        }
    }

    // Embedded outlines measure the same at any pen position.
    (void)penOffset;
    double x = start;
    int32_t selected = -1;
    for (int32_t i = std::max(from, 0); i < end && i < to;) {
        const EChar& cell = current.chars[size_t(i)];
        if (cell.code == kTab && !password) {
            // A paragraph with its own stops does not fall back to the default ones: a tab beyond
            // the last stop leaves x where it is and has no width.
            if (p.tabCount > 0) {
                if (const std::optional<int64_t> stop = tabStopAfter(*this, lineIndex, p, x))
                    x = double(*stop);
            } else if (const std::optional<int64_t> next =
                           defaultTabAfter(*this, cell.charFormat, truncatedTo32(x))) {
                x = double(*next);
                selected = -1;  // measuring the tab's format may have selected it
            }
            ++i;
            continue;
        }
        // Gathers the longest run that one selected format can measure. A new format is selected
        // at the first cell of a run; met later, it ends the run, and the next pass of the outer
        // loop selects it.
        int32_t runEnd = i;
        while (runEnd < end && runEnd < to) {
            const EChar& each = current.chars[size_t(runEnd)];
            if (each.code == kTab && !password) break;
            if (int32_t(each.charFormat) != selected) {
                if (runEnd > i) break;
                if (const ECharFormat* format = charFormatAt(each.charFormat)) device.selectFormat(*format);
                selected = each.charFormat;
            }
            ++runEnd;
        }
        const int32_t count = runEnd - i;
        if (count > 0) {
            if (password) {
                const std::vector<EChar> masked = maskedCopy(current.chars.get() + i, count);
                x += device.measureText(masked.data(), 0, count, nullptr);
            } else {
                // The code after the run goes along even when it lies at or beyond `to`, so the
                // measurement knows which character follows. At the end of the text it is 0.
                const uint16_t next = runEnd < end ? current.chars[size_t(runEnd)].code : 0;
                x += device.measureText(current.chars.get() + i, next, count, nullptr);
            }
        }
        i = runEnd;
    }

    double result = relative ? x - start : x;
    if (from > to) result = start;

    if (!measureOnly) {
        const double trimmed = version >= 8 ? x - trailingWidth : x;
        int64_t shift = 0;
        switch (p.align) {
            case storage::TextAlign::Right:
                shift = int64_t(available - 1) - truncatedTo32(trimmed - start);
                break;
            case storage::TextAlign::Center:
                shift = (int64_t(available) - truncatedTo32(trimmed - start)) >> 1;
                break;
            case storage::TextAlign::Justify:
                if (version >= 8) {
                    const int32_t spaces = spacesTotal - trailingCount;
                    if (spaces >= 1) {
                        const int64_t slack = int64_t(available) - truncatedTo32(x - trailingWidth - start);
                        // The free width is shared out by the spaces passed so far: a slack of 300
                        // over 3 spaces with 2 passed shifts by 200. Multiplying before dividing
                        // loses less than one unit. Beyond the last counted space the whole slack
                        // applies.
                        shift = spaces < spacesBefore ? slack : slack * spacesBefore / spaces;
                    }
                }
                break;
            default:
                break;
        }
        // A line wider than its room gives a shift of zero or less and stays at its start instead
        // of moving left over the margin.
        if (shift >= 1) {
            result += double(shift);
            x += double(shift);
        }
    }
    // This is the position on the field, shift included, even when the returned value is relative.
    if (outX) *outX = truncatedTo32(x);
    return result;
}

// The cells are copied into the new line before they are deleted from the old one, so a failed
// allocation loses no text. The callers here pass a firstMoved from 1 to length - 1, which leaves
// cells on both sides of the cut. After a false result they stop wrapping, since a repeated try
// would meet the same uncut line.
bool RichEdit::moveCellsToNewLine(int32_t lineIndex, int32_t firstMoved) {
    // Without memory for the new line the line stays whole: the text is kept, only not
    // fully wrapped.
    try {
        insertLine(lineIndex + 1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    ELine& cut = line(lineIndex);
    try {
        line(lineIndex + 1).insertChars(0, cut.chars.get() + firstMoved, cut.length - firstMoved, false);
    } catch (const std::bad_alloc&) {
        // Takes the empty line out again, so that a failure leaves the same lines as before the
        // call.
        removeLines(lineIndex + 1, lineIndex + 1);
        return false;
    }
    cut.deleteChars(firstMoved, cut.length - firstMoved);
    return true;
}

// The result steers the caller's loop. Refilled means the line has grown and must be wrapped again
// from its start; ParagraphEnded means there is nothing more to do here, and it is also the answer
// when a split fails, so that the loop cannot repeat it.
RichEdit::LineEnd RichEdit::finishLine(int32_t lineIndex) {
    ELine& current = line(lineIndex);
    const int32_t n = current.length;
    for (int32_t k = 0; k + 1 < n; ++k) {
        if (!isLineBreak(current.chars[size_t(k)].code)) continue;
        return moveCellsToNewLine(lineIndex, k + 1) ? LineEnd::SplitAtBreak : LineEnd::ParagraphEnded;
    }
    if (current.endsWithBreak()) {
        if (lineIndex == lineCount() - 1) {
            try {
                insertLine(lineIndex + 1);
            } catch (const std::bad_alloc&) {
                // The text stays as it is, without its empty last line.
            }
        } else if (!images.empty() && line(lineIndex + 1).length > 0) {
            // A line that ends in a break reports its cells and height to the image flow here.
            // Lines that are cut for width are reported by the wrapping procedures right after the
            // cut.
            flowImagesAfterLine(n, lineIndex, false);
        }
        return LineEnd::ParagraphEnded;
    }
    if (lineIndex + 1 >= lineCount()) return LineEnd::ParagraphEnded;
    ELine& next = line(lineIndex + 1);
    // Takes in the whole next line, since earlier edits may have left room for part of it. What
    // does not fit is cut off again by the next pass. Each refill removes one line, so a paragraph
    // runs out of lines to take in.
    current.insertChars(current.length, next.chars.get(), next.length, false);
    removeLines(lineIndex + 1, lineIndex + 1);
    return LineEnd::Refilled;
}

// The field's default format decides, not the formats of the cells. Without an embedded font the
// result is 0, and with the double-byte flag off that allows breaks after a space or hyphen alone.
int32_t RichEdit::breakLanguage() {
    const coreplayer::SCharacter* font = device_->findEmbeddedFont(charFormat);
    return font ? font->languageCode : 0;
}

namespace {

// The left edge and the limit of the text between a paragraph's margins.
struct LineSpan {
    int32_t leftEdge;
    int32_t limit;
};

// Both edges are kept inside the bounds and the limit never lies left of the left edge. Bounds
// from 0 to 4000 with margins of 200 and 300 give 200 and 3700; a left margin of 5000 gives 4000
// for both. Indents are missing here because the positions from measureLine already contain them.
LineSpan spanOf(const RichEdit& field, int32_t line) {
    const EParaFormat& p = paragraphOf(field, line);
    const Zunder::SRECT& b = field.bounds;
    const int64_t lm = field.toDeviceUnits(field.effectiveLeftMargin(line, p), false);
    const int64_t rm = field.toDeviceUnits(field.effectiveRightMargin(line, p), false);
    const int64_t w = int64_t(b.xmax) - b.xmin;
    const int64_t leftEdge = std::min(b.xmin + std::min(lm, w), int64_t(b.xmax));
    const int64_t limit = std::max(std::max(int64_t(b.xmin), b.xmax - std::min(rm, w)), leftEdge);
    return {int32_t(leftEdge), int32_t(limit)};
}

// The first guess of the last kept column from the width of a character.
int32_t estimateColumn(const LineSpan& span, int32_t charWidth, int32_t last, int32_t n) {
    // A span of 3500 and a width of 100 give q = 35 and the guess 34, one column short of the
    // division. On a line of 20 cells that is past the end, so the guess becomes the last cell.
    // The guess saves measuring; the callers correct it with real widths.
    int32_t e = last;
    if (charWidth >= 1) {
        const int32_t q = int32_t((int64_t(span.limit) - span.leftEdge) / charWidth);
        if (q >= 1) {
            e = q - 1 == 0 ? q : q - 1;
            if (e >= n) e = last;
        }
    }
    return e;
}

// The index of a line's first CR or LF, its length when it has none.
int32_t firstHardBreak(const ELine& line) {
    for (int32_t i = 0; i < line.length; ++i)
        if (isLineBreak(line.chars[size_t(i)].code)) return i;
    return line.length;
}

// The break test of content below version 8.
bool legacyBreak(const RichEdit& field, const EChar& prev, uint16_t next, int32_t language) {
    // Versions 6 and 7 go by the font's language code. Older content ignores it and goes by the
    // double-byte flag in the format of the cell before the break; a format that is not found
    // counts as not double-byte.
    if (field.contentVersion() >= 6)
        return coreplayer::canBreakLineLegacy(char16_t(prev.code), char16_t(next), language, false);
    const ECharFormat* format = field.charFormatAt(prev.charFormat);
    return coreplayer::canBreakDoubleByte(char16_t(prev.code), char16_t(next),
                                          format && (format->flags & kDoubleByteFont) != 0);
}

}  // namespace

// Wraps from lineIndex to the end of its paragraph and returns the index of the last line it dealt
// with, from which relayoutFrom goes on. After a cut the loop moves to the new line; after a
// refill it takes the same line again. Throughout a pass, b is the last cell the line keeps and x
// the measured position after it.
int32_t RichEdit::wrapParagraph(int32_t lineIndex, int32_t charWidth) {
    const DeviceBracket bracket(*device_);
    const int32_t language = breakLanguage();
    const auto mayBreak = [language](uint16_t prev, uint16_t next) {
        return coreplayer::canBreakLine(char16_t(prev), char16_t(next), language, false);
    };
    for (;;) {
        if (lineIndex >= lineCount()) return lineIndex;
        ELine* current = &line(lineIndex);
        const int32_t n = current->length;
        // Without word wrap, or without an area to wrap in, lines end at hard breaks alone, which
        // finishLine takes care of.
        if (n == 0 || !has(kWordWrap) || bounds.isEmpty()) {
            if (finishLine(lineIndex) == LineEnd::Refilled) continue;
            return lineIndex;
        }
        if (lineIndex == 0 && !images.empty() && images.front()->restartFlow) flowImagesAfterLine(0, 0, true);
        const EChar* cells = current->chars.get();
        const LineSpan span = spanOf(*this, lineIndex);
        const int32_t limit = span.limit;
        const int32_t last = std::min(firstHardBreak(*current), n - 1);
        // A hard break before the last cell ends the line first, so that no cut can keep
        // it inside the line.
        if (last < n - 1) {
            if (!moveCellsToNewLine(lineIndex, last + 1)) return lineIndex;
            continue;
        }
        const int32_t e = estimateColumn(span, charWidth, last, n);

        int32_t b = e;
        bool breakFound = false;
        // Steps back from the guess to the nearest cell after which a break is allowed. If there
        // is none, b stays at the guess, and breakFound tells the code below that b lies inside a
        // word.
        for (int32_t i = e; i >= 0; --i) {
            if (mayBreak(cells[i].code, codeAfter(*current, i))) {
                b = i;
                breakFound = true;
                break;
            }
        }
        double x = measureLine(lineIndex, 0, std::min(b + 1, n), nullptr, false, true, 0);
        if (truncatedTo32(x) > limit) {
            if (breakFound) {
                // Gives up whole segments from the end: p is the first cell of the segment that
                // ends at b, and its width is taken off x. When p reaches 0 the first word alone
                // is too wide, and the loop below shortens it cell by cell.
                while (truncatedTo32(x) > limit) {
                    int32_t p = b;
                    while (p >= 1 && !mayBreak(cells[p - 1].code, cells[p].code)) --p;
                    if (p < 1) break;
                    x -= measureLine(lineIndex, p, std::min(b + 1, n), nullptr, true, true, 0);
                    b = p - 1;
                }
            }
            // Stops at b = 0, so at least one cell stays on the line even in a very narrow field
            // and the wrapping keeps advancing.
            while (truncatedTo32(x) > limit && b >= 1) {
                x -= measureLine(lineIndex, b, std::min(b + 1, n), nullptr, true, true, 0);
                --b;
            }
        } else {
            bool segmentFitted = false;
            bool breakDidNotFit = false;
            while (x < limit) {
                int32_t j = -1;
                // Looks no further ahead than the remaining room in units, counting at least one
                // unit for each cell: with 10 units left it tests 11 cells and gives up. This
                // keeps the search short on long lines.
                for (int32_t i = 0, at = b + 1; at <= last && double(i) <= limit - x; ++i, ++at)
                    if (mayBreak(cells[at].code, codeAfter(*current, at))) {
                        j = at;
                        break;
                    }
                if (j < 0) break;
                const double width =
                    measureLine(lineIndex, b + 1, std::min(j + 1, n), nullptr, true, true, x);
                if (x + width > limit) {
                    breakDidNotFit = true;
                    break;
                }
                x += width;
                b = j;
                segmentFitted = true;
            }
            // The cells after the last allowed break form a tail that is taken whole or not at
            // all. It is skipped when a nearer segment has already failed to fit. Here the end
            // must stay below the limit, while a segment may reach it exactly.
            if (!breakDidNotFit && last - b > 0 && double(last - b) < limit - x) {
                const double width =
                    measureLine(lineIndex, b + 1, std::min(last + 1, n), nullptr, true, true, x);
                if (x + width < limit) b = last;
            }
            // Version 8 does not come here and cuts such a word at the guessed column.
            if (swfVersion >= 9 && !breakFound && !segmentFitted) {
                // A word without break opportunities fills the line cell by cell.
                for (int32_t s = b + 1;;) {
                    int32_t j = s;
                    while (j <= last && mayBreak(cells[j].code, codeAfter(*current, j))) ++j;
                    if (j > last) break;
                    x += measureLine(lineIndex, b + 1, std::min(j + 1, n), nullptr, true, true, x);
                    if (!(x < limit)) break;
                    ++b;
                    s = j + 1;
                }
            }
        }

        // Blanks after the last kept cell stay on this line even past the limit, and so does a
        // break right behind them. With b = 3 in "word  next", k moves from 4 to 6 and the new
        // line begins with "n".
        int32_t k = b + 1;
        while (k < n && isBlank(cells[k].code)) ++k;
        if (k < n && isLineBreak(cells[k].code)) ++k;
        if (k < n) {
            if (!moveCellsToNewLine(lineIndex, k)) return lineIndex;
            // Reported before the next line is measured, since the images flowing now decide that
            // line's insets.
            if (!images.empty()) flowImagesAfterLine(k, lineIndex, false);
            ++lineIndex;
            continue;
        }
        if (finishLine(lineIndex) == LineEnd::Refilled) continue;
        return lineIndex;
    }
}

// Cuts at most once for width and then returns; the remainder is the next line, which relayoutFrom
// wraps in a call of its own. Unlike wrapParagraph it can leave a line uncut when not even its
// first cell fits.
void RichEdit::wrapLineBeforeSwf8(int32_t lineIndex, int32_t charWidth) {
    const DeviceBracket bracket(*device_);
    const int32_t language = breakLanguage();
    const auto mayBreak = [&](const EChar& prev, uint16_t next) {
        return legacyBreak(*this, prev, next, language);
    };
    const coreplayer::CorePlayer* player = movie_ ? movie_->player : nullptr;
    for (;;) {
        if (lineIndex >= lineCount()) return;
        ELine& current = line(lineIndex);
        const int32_t n = current.length;
        if (n == 0 || !has(kWordWrap)) {
            if (finishLine(lineIndex) == LineEnd::Refilled) continue;
            return;
        }
        if (lineIndex == 0 && !images.empty() && images.front()->restartFlow) flowImagesAfterLine(0, 0, true);
        const EChar* cells = current.chars.get();
        const auto codeAt = [&](int32_t k) -> uint16_t { return k < n ? cells[k].code : 0; };
        const LineSpan span = spanOf(*this, lineIndex);
        const int32_t limit = span.limit;
        const int32_t last = n - 1;
        if (const int32_t hardBreak = firstHardBreak(current); hardBreak < last) {
            if (!moveCellsToNewLine(lineIndex, hardBreak + 1)) return;
            continue;
        }
        int32_t e = estimateColumn(span, charWidth, last, n);
        // The search below tests the breaks before columns up to e and would miss the one between
        // cells e and e + 1. In "one two" with e = 2, moving to 3 brings the break before the
        // space into reach.
        if (player && player->getEffectiveSwfVersion() >= 28 && e < last && cells[e].code != kSpace &&
            cells[e + 1].code == kSpace)
            ++e;

        int32_t b = e;
        bool breakFound = false;
        // Earlier hard breaks were split off above, so this can find one in the last cell alone,
        // when the guess reaches that far. Then b stays there and the whole line is tried first.
        for (int32_t k = 0; k <= e; ++k)
            if (isLineBreak(cells[k].code)) breakFound = true;
        if (!breakFound) {
            for (int32_t k = e; k >= 1; --k)
                if (mayBreak(cells[k - 1], codeAt(k))) {
                    b = k - 1;
                    breakFound = true;
                    break;
                }
        }
        // The break before column p nearest at or before `from`, 0 when there is none.
        const auto breakBefore = [&](int32_t from) {
            for (int32_t p = std::min(from, n); p >= 1; --p)
                if (mayBreak(cells[p - 1], codeAt(p))) return p;
            return 0;
        };

        double x = measureLine(lineIndex, 0, std::min(b + 1, n), nullptr, false, true, 0);
        bool cut = true;
        if (truncatedTo32(x) > limit) {
            int32_t end = b + 1;
            // Each pass drops the cells from r up to `end`. For a break before column p, cell p -
            // 1 goes too: in "aa bb" with p = 3 the space at 2 is dropped, b becomes 1, and the
            // cut below puts the space back on this line, so its width does not count against the
            // limit.
            for (bool firstPass = true;; firstPass = false) {
                int32_t r = end - 1;
                const int32_t p = breakFound ? breakBefore(firstPass ? b : end) : 0;
                if (p >= 1) {
                    r = p - 1;
                } else {
                    // Without a break the first pass drops two cells and the later ones one each.
                    // breakFound is cleared so that no later pass searches again.
                    if (firstPass) r = b - 1;
                    breakFound = false;
                }
                if (r < 0) {
                    // There is nothing left to drop, so the line goes to finishLine uncut.
                    cut = false;
                    break;
                }
                x -= measureLine(lineIndex, r, end, nullptr, true, true, 0);
                end = r;
                if (truncatedTo32(x) <= limit) {
                    b = r - 1;
                    break;
                }
            }
        } else if (truncatedTo32(x) >= 1) {
            bool pending = false;
            for (int32_t s = b + 1; truncatedTo32(x) <= limit && b < last;) {
                int32_t k = s;
                // Segments are added while a break lies ahead. Once the scan runs off the line, or
                // meets a space or LF in its last cell, `pending` is set and single cells are
                // added until the limit is passed.
                if (!pending) {
                    while (k < n && !isLineBreak(cells[k].code) && !mayBreak(cells[k], codeAt(k + 1))) ++k;
                    if (k >= n || (k == last && (cells[k].code == 10 || cells[k].code == kSpace)))
                        pending = true;
                }
                const int32_t segmentEnd = pending ? b + 1 : k;
                const double width =
                    measureLine(lineIndex, b + 1, std::min(segmentEnd + 1, n), nullptr, true, true, x);
                if (x + width > limit) break;
                x += width;
                b = std::min(segmentEnd, last);
                if (!pending) s = k + 1;
            }
        }

        // Chooses the first cell of the new line. A space or LF right after the kept text stays
        // behind on this line. Otherwise the cut is made at m if a break is allowed there, else at
        // the nearest break before it, which moves a partly fitting word down whole, and inside
        // the word when there is no such break.
        if (cut && b >= 0 && b + 1 < n) {
            const int32_t m = b + 1;
            int32_t start = b + 1;
            if (cells[m].code == kSpace || cells[m].code == 10) {
                start = std::min(b + 2, n);
            } else if (mayBreak(cells[b], cells[m].code)) {
                start = m;
            } else if (const int32_t k = breakBefore(b); k >= 1) {
                start = k;
            }
            // A start at n means that just one trailing space or LF was left; there is nothing to
            // move, and finishLine takes over.
            if (start > 0 && start < n) {
                if (moveCellsToNewLine(lineIndex, start) && !images.empty())
                    flowImagesAfterLine(start, lineIndex, false);
                return;
            }
        }
        if (finishLine(lineIndex) == LineEnd::Refilled) continue;
        return;
    }
}

// Rewraps a single line by column positions instead of adding up segment widths. It cuts once for
// width and returns, but goes on through lines that it splits at hard breaks.
void RichEdit::rewrapLineLegacy(int32_t lineIndex) {
    const DeviceBracket bracket(*device_);
    const int32_t language = breakLanguage();
    for (;;) {
        if (lineIndex >= lineCount()) return;
        const ELine& current = line(lineIndex);
        const int32_t n = current.length;
        if (n >= 1 && has(kWordWrap)) {
            const EChar* cells = current.chars.get();
            const int32_t limit = int32_t(std::max<int64_t>(
                bounds.xmin,
                int64_t(bounds.xmax) - toDeviceUnits(paragraphOf(*this, lineIndex).rightMargin, false)));
            // A line that ends exactly at the limit counts as too wide here, whereas the other two
            // procedures let it stand.
            if (truncatedTo32(columnX(lineIndex, n)) >= limit) {
                int32_t col = std::min(findBreakColumn(lineIndex, limit), n - 1);
                while (col > 0 && truncatedTo32(columnX(lineIndex, col)) >= limit) --col;
                bool splitAtBreak = false;
                if (n > 1 && col >= 0) {
                    // Cells up to col may contain a hard break, which takes precedence over a cut
                    // for width. The range ends at n - 2 because a break in the last cell already
                    // ends the line.
                    for (int32_t k = 0; k <= std::min(col, n - 2); ++k)
                        if (isLineBreak(cells[k].code)) {
                            if (!moveCellsToNewLine(lineIndex, k + 1)) return;
                            splitAtBreak = true;
                            break;
                        }
                }
                if (splitAtBreak) {
                    ++lineIndex;
                    continue;
                }
                // Going down to 2 means a cut leaves at least two cells on the line. If no break
                // is found, the line is cut at col under the same condition; a narrower fit leaves
                // it whole for finishLine.
                for (int32_t p = col; p >= 2; --p)
                    if (legacyBreak(*this, cells[p - 1], p < n ? cells[p].code : 0, language)) {
                        moveCellsToNewLine(lineIndex, p);
                        return;
                    }
                if (col >= 2) {
                    moveCellsToNewLine(lineIndex, col);
                    return;
                }
            }
        }
        switch (finishLine(lineIndex)) {
            case LineEnd::Refilled:
                continue;
            case LineEnd::SplitAtBreak:
                ++lineIndex;
                continue;
            case LineEnd::ParagraphEnded:
                return;
        }
    }
}

// Wraps line after line from firstLine. The unchanged lines are counted from the end because
// wrapping inserts and removes lines, which shifts indexes but not that distance.
void RichEdit::relayoutFrom(int32_t firstLine, int32_t unchangedTail) {
    const DeviceBracket bracket(*device_);
    firstLine = std::max(firstLine, 0);
    // Image flow carries from line to line, so a field with images is laid out from its
    // first line, where every image's flow starts anew.
    struct FlowScope {
        // The old flag comes back on every way out, the early return below included, so the flow
        // procedures stay inactive outside a relayout.
        explicit FlowScope(uint8_t& flag) : flag(flag), was(flag) { flag = 1; }
        ~FlowScope() { flag = was; }
        uint8_t& flag;
        uint8_t was;
    };
    std::optional<FlowScope> flowing;
    if (!images.empty()) {
        firstLine = 0;
        resetImageInsets();
        for (auto& image : images) {
            image->flowState = ImageTag::kNotFlowing;
            // placeTrailingImages passes over images with this mark, so one left from the previous
            // relayout would keep an image at its old place.
            image->flowStarted = 0;
        }
        // With firstLine at 0 this sets the flow's character count and height back to zero.
        primeImageFlow(firstLine);
        flowing.emplace(imageFlowActive);
    }
    if (firstLine > lineCount() - unchangedTail) return;
    textWidthCache = -1;
    int32_t charWidth = 0;
    if (has(kWordWrap) && firstLine < lineCount() && line(firstLine).length > 0) {
        int32_t n = line(firstLine).length;
        // The average over these cells is the character width for the whole relayout: 100 cells
        // 12000 units wide give 120. It is raised to at least 1, as 0 would make estimateColumn
        // take the end of the line as its guess.
        if (n > kEstimateCells && swfVersion > 7) n = kEstimateCells;
        int32_t scratch = 0;
        const int32_t w = truncatedTo32(measureLine(firstLine, 0, n, &scratch, true, true, 0));
        charWidth = EDevice::divide(w, n);
        if (charWidth == 0) charWidth = 1;
    }
    for (int32_t current = firstLine;;) {
        int32_t last = current;
        if (swfVersion < 8)
            wrapLineBeforeSwf8(current, charWidth);
        else
            last = wrapParagraph(current, charWidth);
        current = last + 1;
        // After the last line of the field the wrapping procedures are called once with an index
        // equal to the line count. They return at once, and this test then ends the loop.
        if (!(last < lineCount() - unchangedTail)) break;
    }
    // Comes after all lines are wrapped, because images at the end of the text are placed below
    // the full text height.
    if (!images.empty() && !importing) finishImageFlow();
}

// Fits the field's box to its text and returns it. The result is kept until autoSizeValid is
// cleared, so code that changes text or image sizes must clear the flag first, as onImageLoaded
// does.
Zunder::SRECT RichEdit::autoSize() {
    if (autoSizeMode == 0) return recordBounds;
    updateTextMatrix();
    if (autoSizeValid) return recordBounds;
    const DeviceBracket bracket(*device_);
    int64_t width = getTextWidth();
    if (swfVersion >= 8) {
        // The text width lacks indents and margins, so the widest such frame of all lines is
        // added. It can come from another line than the widest text.
        int64_t frame = 0;
        for (int32_t i = 0; i < lineCount(); ++i) {
            LineLayoutInfo info;
            layoutLineRuns(i, info);
            frame = std::max(frame,
                             std::max<int64_t>(int64_t(info.indent) + info.leftMargin, 0) + info.rightMargin);
        }
        width += frame;
    }
    if (!isReadOnly() && !hasStyleSheet()) {
        device_->computeFormatMetrics(charFormat);
        width += charFormat.fontLeading / 2;
    }
    const int64_t height = getTextHeight();
    Zunder::SRECT fitted{0, int32_t(std::clamp<int64_t>(width, INT32_MIN, INT32_MAX)), 0,
                         int32_t(std::clamp<int64_t>(height, INT32_MIN, INT32_MAX))};
    // Device-font text was measured in device units, and the inverse matrix brings the box back to
    // twips. It runs before the outset so that the 40 counts in twips. If the matrix has no
    // inverse, the box stays as measured.
    if (!has(kEmbeddedFonts)) {
        Zunder::MATRIX inverse;
        if (textMatrix.invert(inverse, movie_ ? movie_->player : nullptr))
            inverse.transformRect(fitted, fitted);
    }
    Zunder::SRECT::outset(fitted, 40);

    const Zunder::SRECT before = recordBounds;
    if (!has(kWordWrap) && !fitted.isEmpty()) {
        const int32_t fittedWidth = fitted.xmax - fitted.xmin;
        // The mode names the part of the box that stays in place: the right edge for 3, the centre
        // for 2, the left edge otherwise. Halving drops an odd unit: 0 to 2000 fitted to 1001
        // around the centre gives 500 to 1500.
        switch (autoSizeMode) {
            case 3:
                recordBounds.xmin = recordBounds.xmax - fittedWidth;
                break;
            case 2: {
                const int32_t centre = int32_t((int64_t(recordBounds.xmin) + recordBounds.xmax) / 2);
                recordBounds.xmin = centre - fittedWidth / 2;
                recordBounds.xmax = centre + fittedWidth / 2;
                break;
            }
            default:
                recordBounds.xmax = recordBounds.xmin + fittedWidth;
                break;
        }
    }
    // From version 11 a field without word wrap is kept wide enough for each image with
    // its horizontal space on both sides, its right edge moving out as far as needed.
    if (!has(kWordWrap) && swfVersion >= kFirstVersionWideningForImages && !images.empty()) {
        // An image 100 pixels wide with a horizontal space of 8 asks for (100 + 16) * 20 = 2320
        // twips.
        int64_t widest = 0;
        for (const auto& image : images)
            widest = std::max(
                widest, (int64_t(image->width) + 2 * int64_t(image->hspace)) * coreplayer::kTwipsPerPixel);
        if (int64_t(recordBounds.xmax) - recordBounds.xmin < widest)
            recordBounds.xmax = int32_t(std::min<int64_t>(int64_t(recordBounds.xmin) + widest, INT32_MAX));
    }
    if (!fitted.isEmpty()) {
        int64_t ymax = int64_t(fitted.ymax - fitted.ymin) + recordBounds.ymin;
        if (!images.empty()) {
            const int32_t twoThousand = toDeviceUnits(2000, true);
            // 2000 twips are 100 pixels, so k is the number of pixels in one device unit. If 2000
            // twips make 4000 units, k is 0.025: an image with flowY 800, height 50 and vertical
            // space 8 ends at 20 + 50 + 16 = 86 pixels, or 1720 twips.
            const double k = twoThousand == 0 ? 1.0 : 100.0 / double(twoThousand);
            for (const auto& image : images)
                ymax = std::max<int64_t>(
                    ymax, int64_t(std::trunc((k * image->flowY + image->height + 2.0 * image->vspace) *
                                             coreplayer::kTwipsPerPixel)));
        }
        recordBounds.ymax = int32_t(std::clamp<int64_t>(ymax, INT32_MIN, INT32_MAX));
    }
    // The top edge is left out because fitting does not move it.
    const bool boxChanged = recordBounds.ymax != before.ymax || recordBounds.xmin != before.xmin ||
                            recordBounds.xmax != before.xmax;
    if (boxChanged) autoSizePending = 1;
    const bool scrolled = scrollV != 0 || scrollH != 0;
    scrollV = 0;
    scrollH = 0;
    autoSizeValid = 1;
    // The images' places and masks follow the new box and the scroll back to the top.
    if (!images.empty() && (scrolled || boxChanged)) repositionImages();
    return recordBounds;
}

void LineLayoutHooks::rewrap(RichEdit& field, int32_t first, int32_t last) {
    // Turns an inclusive last line into a count of lines after it: with 10 lines and last = 6, 3
    // stay unchanged. A negative last means up to the end, and one past the end gives 0.
    field.relayoutFrom(first, last < 0 ? 0 : std::max(field.lineCount() - 1 - last, 0));
}

void LineLayoutHooks::rewrapLineLegacy(RichEdit& field, int32_t line) {
    field.rewrapLineLegacy(line);
}

}  // namespace textclassic
