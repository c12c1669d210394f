// The runs of a classic text field's line, built once and kept in the line: a tab is a
// run of one cell with its advance, text is a run per stretch of one character format.

#include "text/classic/LineRuns.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "text/classic/EDevice.h"
#include "text/classic/LineLayout.h"

namespace textclassic {

using namespace linegeometry;

namespace {

// Drops the fraction toward zero, then holds the result to the int32_t range, because casting a
// double outside it is undefined: -2.7 gives -2 and 3e9 gives 2147483647.
int32_t widthOf(double measured) {
    return int32_t(std::clamp(std::trunc(measured), double(INT32_MIN), double(INT32_MAX)));
}

}  // namespace

// Runs are reused when the line has them, while indent and margins are worked out anew on each
// call. `info.layout` is borrowed from the line and dangles once the line drops its layout.
bool RichEdit::layoutLineRuns(int32_t lineIndex, LineLayoutInfo& info) {
    EDevice& device = *device_;
    const DeviceBracket bracket(device);
    ELine& current = line(lineIndex);
    const EParaFormat& p = paragraphOf(*this, lineIndex);
    const int32_t indent = lineIndent(*this, lineIndex, p);
    const int32_t leftMargin = toDeviceUnits(effectiveLeftMargin(lineIndex, p), false);
    const int32_t rightMargin = toDeviceUnits(effectiveRightMargin(lineIndex, p), false);

    auto* kept = dynamic_cast<LineRunLayout*>(current.layout.get());
    // A cached layout of another class fails the cast as well and is replaced below.
    if (!kept) {
        const int32_t drawn = current.textLengthWithoutBreak();
        const bool password = has(kPassword);
        device.computeFormatMetrics(charFormat);
        // The pen serves only to find tab stops, and is 64-bit so that the sums cannot overflow.
        // From version 8 a negative offset counts as none: with xmin 40, margin 20 and indent -50
        // the pen starts at 40, in older content at 10.
        int64_t offset = int64_t(leftMargin) + indent;
        if (swfVersion >= 8 && offset < 0) offset = 0;
        int64_t pen = std::min<int64_t>(bounds.xmin + offset, bounds.xmax);
        auto built = std::make_unique<LineRunLayout>();
        int32_t selected = -1;
        for (int32_t i = 0; i < drawn;) {
            const EChar& cell = current.chars[size_t(i)];
            // "ab", a tab and "cd" in one format give runs of 2, 1 and 2 cells; in a password
            // field the tab is masked like the rest, giving one run of 5.
            if (cell.code == kTab && !password) {
                int64_t advance = 0;
                if (p.tabCount > 0) {
                    // With the pen at 100 and a stop at 160 the tab advances 60; when no stop
                    // follows, its run keeps width 0.
                    if (const std::optional<int64_t> stop = tabStopAfter(*this, lineIndex, p, double(pen)))
                        advance = *stop - pen;
                } else if (const std::optional<int64_t> next = defaultTabAfter(*this, cell.charFormat, pen)) {
                    advance = *next - pen;
                    // Makes the next text run select its format again, even when it has the same
                    // index as the run before the tab.
                    selected = -1;
                }
                built->runs.push_back({1, int32_t(std::clamp<int64_t>(advance, INT32_MIN, INT32_MAX))});
                pen += advance;
                ++i;
                continue;
            }
            int32_t runEnd = i + 1;
            while (runEnd < drawn && current.chars[size_t(runEnd)].charFormat == cell.charFormat &&
                   (password || current.chars[size_t(runEnd)].code != kTab))
                ++runEnd;
            const int32_t count = runEnd - i;
            if (int32_t(cell.charFormat) != selected) {
                if (const ECharFormat* format = charFormatAt(cell.charFormat)) device.selectFormat(*format);
                selected = cell.charFormat;
            }
            int32_t width = 0;
            if (password) {
                // A copy that cannot be made measures nothing.
                try {
                    const std::vector<EChar> masked = maskedCopy(current.chars.get() + i, count);
                    width = widthOf(device.measureText(masked.data(), 0, count, nullptr));
                } catch (const std::bad_alloc&) {
                    width = 0;
                }
            } else {
                // The code after the run goes to the measurement too, 0 at the end of the line;
                // masked runs pass 0 throughout.
                const uint16_t next = runEnd < drawn ? current.chars[size_t(runEnd)].code : 0;
                width = widthOf(device.measureText(current.chars.get() + i, next, count, nullptr));
            }
            built->runs.push_back({count, width});
            pen += width;
            i = runEnd;
        }
        built->runs.shrink_to_fit();
        // Taken before the move empties `built`; the object itself stays where it is.
        kept = built.get();
        current.layout = std::move(built);
    }

    info.paraFormat = &p;
    info.indent = indent;
    info.leftMargin = leftMargin;
    info.rightMargin = rightMargin;
    info.reserved = 0;
    info.layout = kept;
    return true;
}

}  // namespace textclassic
