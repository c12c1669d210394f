/*
 * Walks a range of break classes once, left to right, and reports through a callback each position
 * that starts a new grapheme cluster or word. The grapheme pass decides from the previous and
 * current class plus the parity of the run of regional indicators. The word pass also remembers
 * the last two significant classes and may look ahead past ignorable characters. Reported
 * positions ascend and lie strictly between start and end, and no state outlives a call.
 */
#include "text/layout/TextBoundaries.h"

#include "text/layout/UnicodeProperties.h"

namespace coreplayer {
namespace {

bool graphemeControl(uint32_t cls) {
    return cls == kGcbCR || cls == kGcbLF || cls == kGcbControl;
}

// Answers true when no boundary falls between neighbours `a` and `b`. The order of the tests
// matters: CR LF is joined before the control test would split it, and the control test comes
// before the Extend test, so a combining mark after a line feed starts a cluster of its own.
bool keepsGrapheme(uint32_t a, uint32_t b, uint32_t regionalRun) {
    // The commonest pair, two characters of no special class, breaks.
    if (a == kGcbOther && b == kGcbOther) return false;
    if (a == kGcbCR && b == kGcbLF) return true;
    if (graphemeControl(a) || graphemeControl(b)) return false;
    if (a == kGcbL && (b == kGcbL || b == kGcbV || b == kGcbLV || b == kGcbLVT)) return true;
    if ((a == kGcbLV || a == kGcbV) && (b == kGcbV || b == kGcbT)) return true;
    if ((a == kGcbLVT || a == kGcbT) && b == kGcbT) return true;
    if (b == kGcbExtend || b == kGcbZWJ || b == kGcbSpacingMark) return true;
    if (a == kGcbPrepend) return true;
    // `regionalRun` counts the indicators up to and including `a`, so an odd count means `a` still
    // lacks a partner. With four in a row the counts are 1, 2, 3: keep, break, keep, which gives
    // two pairs.
    if (a == kGcbRegionalIndicator && b == kGcbRegionalIndicator) return regionalRun % 2 == 1;
    return false;
}

bool ignorableInWord(uint32_t cls) {
    return cls == kWbExtend || cls == kWbFormat || cls == kWbZWJ;
}
bool newlineInWord(uint32_t cls) {
    return cls == kWbCR || cls == kWbLF || cls == kWbNewline;
}
bool letterInWord(uint32_t cls) {
    return cls == kWbALetter || cls == kWbHebrewLetter;
}
bool midLetter(uint32_t cls) {
    return cls == kWbMidLetter || cls == kWbMidNumLet || cls == kWbSingleQuote;
}
bool midNumber(uint32_t cls) {
    return cls == kWbMidNum || cls == kWbMidNumLet || cls == kWbSingleQuote;
}

}  // namespace

void findGraphemeBoundaries(int32_t start, int32_t end, const BoundaryCallbacks& callbacks) {
    if (start >= end || !callbacks.classAt || !callbacks.recordBoundary) return;
    uint32_t a = callbacks.classAt(callbacks.context, start);
    uint32_t regionalRun = a == kGcbRegionalIndicator ? 1 : 0;
    for (int32_t position = start + 1; position < end; ++position) {
        uint32_t b = callbacks.classAt(callbacks.context, position);
        if (!keepsGrapheme(a, b, regionalRun)) callbacks.recordBoundary(callbacks.context, position);
        // Updated after the test, because `keepsGrapheme` needs the run that ends at `a`, without
        // `b`.
        regionalRun = b == kGcbRegionalIndicator ? regionalRun + 1 : 0;
        a = b;
    }
}

void findWordBoundaries(int32_t start, int32_t end, const BoundaryCallbacks& callbacks) {
    if (start >= end || !callbacks.classAt || !callbacks.recordBoundary) return;
    auto classAt = [&](int32_t position) { return callbacks.classAt(callbacks.context, position); };
    // The next position at or after `from` whose class is not ignorable, with its class.
    auto nextSignificant = [&](int32_t from) {
        // A line break is not ignorable, so it ends the look-ahead and is returned as a class that
        // no middle-character rule accepts.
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
        // These first tests use the raw neighbour, not the folded one. Space, Extend, space
        // therefore breaks before the second space, since the raw class there is Extend and no
        // later rule joins two spaces.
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
            // A middle character joins only when both sides fit, so it is tested twice. In "can't"
            // the quote is kept because `after` is a letter, then the t is kept because
            // `beforeLast` is a letter and `a` the quote. In "can'" nothing follows, so a boundary
            // falls before the quote.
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
        if (!keep) callbacks.recordBoundary(callbacks.context, position);
        // `raw` moves on even for a folded character, while `last`, `beforeLast` and `regionalRun`
        // stay as they were. A letter, a combining mark and a letter thus still meet as two
        // letters.
        raw = b;
        if (folds && !newlineInWord(last)) continue;
        beforeLast = last;
        last = b;
        // `beforeLast` has just taken the previous significant class, so the run grows only when
        // that was an indicator too. Ignorable characters between two indicators do not interrupt
        // the count.
        regionalRun =
            b == kWbRegionalIndicator ? (beforeLast == kWbRegionalIndicator ? regionalRun + 1 : 1) : 0;
    }
}

}  // namespace coreplayer
