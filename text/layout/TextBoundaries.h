#pragma once
// Extended grapheme cluster and word boundaries of the Unicode text segmentation rules,
// over classes supplied by the caller one position at a time. Boundaries are reported
// before the position they name, for start + 1 to end - 1 (the ends of the text are
// always boundaries). The finders are templates over the caller's two operations,
// `classAt(position)` (a `GraphemeBreakClass` or `WordBreakClass`) and
// `recordBoundary(position)`, so that the analysis, which asks for every position, reads
// its classes and sets its bits without a call for each.

#include <cstdint>

#include "text/layout/UnicodeProperties.h"

namespace coreplayer {
namespace boundaryrules {

inline bool graphemeControl(uint32_t cls) {
    return cls == kGcbCR || cls == kGcbLF || cls == kGcbControl;
}

inline bool keepsGrapheme(uint32_t a, uint32_t b, uint32_t regionalRun) {
    // The commonest pair, two characters of no special class, breaks.
    if (a == kGcbOther && b == kGcbOther) return false;
    if (a == kGcbCR && b == kGcbLF) return true;
    if (graphemeControl(a) || graphemeControl(b)) return false;
    if (a == kGcbL && (b == kGcbL || b == kGcbV || b == kGcbLV || b == kGcbLVT)) return true;
    if ((a == kGcbLV || a == kGcbV) && (b == kGcbV || b == kGcbT)) return true;
    if ((a == kGcbLVT || a == kGcbT) && b == kGcbT) return true;
    if (b == kGcbExtend || b == kGcbZWJ || b == kGcbSpacingMark) return true;
    if (a == kGcbPrepend) return true;
    if (a == kGcbRegionalIndicator && b == kGcbRegionalIndicator) return regionalRun % 2 == 1;
    return false;
}

inline bool ignorableInWord(uint32_t cls) {
    return cls == kWbExtend || cls == kWbFormat || cls == kWbZWJ;
}
inline bool newlineInWord(uint32_t cls) {
    return cls == kWbCR || cls == kWbLF || cls == kWbNewline;
}
inline bool letterInWord(uint32_t cls) {
    return cls == kWbALetter || cls == kWbHebrewLetter;
}
inline bool midLetter(uint32_t cls) {
    return cls == kWbMidLetter || cls == kWbMidNumLet || cls == kWbSingleQuote;
}
inline bool midNumber(uint32_t cls) {
    return cls == kWbMidNum || cls == kWbMidNumLet || cls == kWbSingleQuote;
}

}  // namespace boundaryrules

template <typename ClassAt, typename RecordBoundary>
void findGraphemeBoundaries(int32_t start, int32_t end, ClassAt&& classAt, RecordBoundary&& recordBoundary) {
    using namespace boundaryrules;
    if (start >= end) return;
    uint32_t a = classAt(start);
    uint32_t regionalRun = a == kGcbRegionalIndicator ? 1 : 0;
    for (int32_t position = start + 1; position < end; ++position) {
        uint32_t b = classAt(position);
        if (!keepsGrapheme(a, b, regionalRun)) recordBoundary(position);
        regionalRun = b == kGcbRegionalIndicator ? regionalRun + 1 : 0;
        a = b;
    }
}

template <typename ClassAt, typename RecordBoundary>
void findWordBoundaries(int32_t start, int32_t end, ClassAt&& classAt, RecordBoundary&& recordBoundary) {
    using namespace boundaryrules;
    if (start >= end) return;
    // The next position at or after `from` whose class is not ignorable, with its class.
    auto nextSignificant = [&](int32_t from) {
        for (; from < end; ++from) {
            uint32_t cls = classAt(from);
            if (!ignorableInWord(cls)) return cls;
        }
        return uint32_t{kWbOther + 0xFF};  // past the end: matches no class
    };
    uint32_t raw = classAt(start);
    // The last two significant classes (ignorable characters fold into what precedes
    // them, except at the start and after a line break) and the run of regional
    // indicators that ends the text so far.
    uint32_t last = raw, beforeLast = kWbOther + 0xFF;
    uint32_t regionalRun = raw == kWbRegionalIndicator ? 1 : 0;
    for (int32_t position = start + 1; position < end; ++position) {
        uint32_t b = classAt(position);
        // Two letters, the commonest pair, stay together; a letter is never folded, so it
        // is also the last significant class.
        if (letterInWord(raw) && letterInWord(b)) {
            raw = b;
            beforeLast = last;
            last = b;
            regionalRun = 0;
            continue;
        }
        bool keep = false;
        bool folds = false;
        if (raw == kWbCR && b == kWbLF) {
            keep = true;
        } else if (newlineInWord(raw) || newlineInWord(b)) {
            keep = false;
        } else if (raw == kWbWSegSpace && b == kWbWSegSpace) {
            keep = true;
        } else if (ignorableInWord(b)) {
            keep = true;
            folds = true;
        } else {
            uint32_t a = last;
            // What follows is read only by the rules of a middle character.
            const bool middle = midLetter(b) || midNumber(b) || b == kWbDoubleQuote;
            uint32_t after = middle && position + 1 < end ? nextSignificant(position + 1) : kWbOther + 0xFF;
            if (letterInWord(a) && letterInWord(b))
                keep = true;
            else if (letterInWord(a) && (midLetter(b) || b == kWbSingleQuote) && letterInWord(after))
                keep = true;
            else if (letterInWord(beforeLast) && (midLetter(a) || a == kWbSingleQuote) && letterInWord(b))
                keep = true;
            else if (a == kWbHebrewLetter && b == kWbSingleQuote)
                keep = true;
            else if (a == kWbHebrewLetter && b == kWbDoubleQuote && after == kWbHebrewLetter)
                keep = true;
            else if (beforeLast == kWbHebrewLetter && a == kWbDoubleQuote && b == kWbHebrewLetter)
                keep = true;
            else if (a == kWbNumeric && b == kWbNumeric)
                keep = true;
            else if (letterInWord(a) && b == kWbNumeric)
                keep = true;
            else if (a == kWbNumeric && letterInWord(b))
                keep = true;
            else if (beforeLast == kWbNumeric && midNumber(a) && b == kWbNumeric)
                keep = true;
            else if (a == kWbNumeric && midNumber(b) && after == kWbNumeric)
                keep = true;
            else if (a == kWbKatakana && b == kWbKatakana)
                keep = true;
            else if ((letterInWord(a) || a == kWbNumeric || a == kWbKatakana || a == kWbExtendNumLet) &&
                     b == kWbExtendNumLet)
                keep = true;
            else if (a == kWbExtendNumLet && (letterInWord(b) || b == kWbNumeric || b == kWbKatakana))
                keep = true;
            else if (a == kWbRegionalIndicator && b == kWbRegionalIndicator)
                keep = regionalRun % 2 == 1;
        }
        if (!keep) recordBoundary(position);
        raw = b;
        if (folds && !newlineInWord(last)) continue;
        beforeLast = last;
        last = b;
        regionalRun =
            b == kWbRegionalIndicator ? (beforeLast == kWbRegionalIndicator ? regionalRun + 1 : 1) : 0;
    }
}

}  // namespace coreplayer
