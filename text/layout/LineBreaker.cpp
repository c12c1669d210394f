/*
 * Walks a range of characters once, from left to right, and reports where a line may end and where
 * it must. For each position, findLineBreaks fetches the class one character ahead, asks decide
 * about the boundary, and only then lets advance fold the character into PairState. That order
 * matters because the state must describe just the text before the position. The rules in decide
 * form a priority list in which the first match wins.
 */
#include "text/layout/LineBreaker.h"

#include "text/layout/UnicodeProperties.h"

namespace coreplayer {
namespace {

// Classes the algorithm resolves before pairing (ambiguous, surrogate, unknown and
// complex-context characters act as letters; conditional Japanese starters as
// non-starters).
uint32_t resolvedClass(const LineBreakCallbacks& callbacks, int32_t position) {
    uint32_t cls = callbacks.classAt(callbacks.context, position);
    switch (cls) {
        case kLbAI:
        case kLbSG:
        case kLbXX:
        case kLbSA:
            return kLbAL;
        case kLbCJ:
            return kLbNS;
        default:
            return cls;
    }
}

bool isOpening(uint32_t cls) {
    return cls == kLbOP || cls == kLbOPWide;
}
bool isHardBreak(uint32_t cls) {
    return cls == kLbBK || cls == kLbCR || cls == kLbLF || cls == kLbNL;
}
bool isLetter(uint32_t cls) {
    return cls == kLbAL || cls == kLbHL;
}
bool isNumberPart(uint32_t cls) {
    return cls == kLbNU || cls == kLbSY || cls == kLbIS;
}
bool isHangul(uint32_t cls) {
    return cls == kLbJL || cls == kLbJV || cls == kLbJT || cls == kLbH2 || cls == kLbH3;
}

// What the pairing remembers of the text before a position.
struct PairState {
    uint32_t before = kLbAL;      // effective class of the last character (marks folded in)
    uint32_t beforeThat = kLbAL;  // effective class of the character before it
    uint32_t raw = kLbAL;         // class of the character just before the position
    // Lets a rule look through a run of spaces to what stands before it.
    uint32_t lastNonSpace = kLbAL;
    uint32_t regionalRun = 0;  // regional indicators ending at `before`
    // 1 inside NU (NU|SY|IS)*, 2 when such a run was closed by CL or CP.
    int numeric = 0;
};

enum class Pair { Break, Keep, Required };

// Judges the boundary between the state's last character and `b`. Moving a rule up or down changes
// results even if its condition stays the same. `next` serves one rule only: in PR OP NU the
// prefix stays with the opener, while in PR OP AL a break is allowed between them.
Pair decide(const PairState& s, uint32_t b, uint32_t next) {
    uint32_t a = s.before;
    // Hard breaks.
    if (s.raw == kLbBK) return Pair::Required;
    // Must precede the general CR rule, or a CR LF pair would end two lines instead of one.
    if (s.raw == kLbCR && b == kLbLF) return Pair::Keep;
    if (s.raw == kLbCR || s.raw == kLbLF || s.raw == kLbNL) return Pair::Required;
    if (isHardBreak(b)) return Pair::Keep;
    // Spaces never start a line, so the opportunity moves to the end of their run.
    if (b == kLbSP || b == kLbZW) return Pair::Keep;
    if (a == kLbZW || (a == kLbSP && s.lastNonSpace == kLbZW)) return Pair::Break;
    // A joiner is folded into its base in `before`, so only `raw` still shows it.
    if (s.raw == kLbZWJ) return Pair::Keep;
    // A mark stays with its base. After a space it has none and is judged as a letter, as advance
    // will also record it.
    if (b == kLbCM || b == kLbZWJ) {
        if (!isHardBreak(a) && a != kLbSP && a != kLbZW) return Pair::Keep;
        b = kLbAL;
    }
    if (b == kLbWJ || a == kLbWJ) return Pair::Keep;
    if (a == kLbGL) return Pair::Keep;
    if (b == kLbGL && a != kLbSP && a != kLbBA && a != kLbHY) return Pair::Keep;
    // Standing above the space rule, this keeps closing punctuation off the start of a line even
    // when spaces precede it.
    if (b == kLbCL || b == kLbCP || b == kLbEX || b == kLbIS || b == kLbSY) return Pair::Keep;
    // For OP SP AL, `a` is SP but this is OP, so no break follows the opener's spaces.
    uint32_t beforeSpaces = a == kLbSP ? s.lastNonSpace : a;
    if (isOpening(beforeSpaces)) return Pair::Keep;
    if (beforeSpaces == kLbQU && isOpening(b)) return Pair::Keep;
    if ((beforeSpaces == kLbCL || beforeSpaces == kLbCP) && b == kLbNS) return Pair::Keep;
    if (beforeSpaces == kLbB2 && b == kLbB2) return Pair::Keep;
    // Below this point `a` is never a space.
    if (a == kLbSP) return Pair::Break;
    if (b == kLbQU || a == kLbQU) return Pair::Keep;
    if (b == kLbCB || a == kLbCB) return Pair::Break;
    if (b == kLbBA || b == kLbHY || b == kLbNS || a == kLbBB) return Pair::Keep;
    if ((a == kLbHY || a == kLbBA) && s.beforeThat == kLbHL) return Pair::Keep;
    if (a == kLbSY && b == kLbHL) return Pair::Keep;
    if (b == kLbIN) return Pair::Keep;
    if ((isLetter(a) && b == kLbNU) || (a == kLbNU && isLetter(b))) return Pair::Keep;
    if (a == kLbPR && (b == kLbID || b == kLbEB || b == kLbEM)) return Pair::Keep;
    if ((a == kLbID || a == kLbEB || a == kLbEM) && b == kLbPO) return Pair::Keep;
    if ((a == kLbPR || a == kLbPO) && isLetter(b)) return Pair::Keep;
    if (isLetter(a) && (b == kLbPR || b == kLbPO)) return Pair::Keep;
    // Numbers: (PR|PO)? (OP|HY)? NU (NU|SY|IS)* (CL|CP)? (PR|PO)? stays together.
    if ((a == kLbPR || a == kLbPO) && (isOpening(b) || b == kLbHY) && next == kLbNU) return Pair::Keep;
    if ((a == kLbPR || a == kLbPO) && b == kLbNU) return Pair::Keep;
    if ((isOpening(a) || a == kLbHY) && b == kLbNU) return Pair::Keep;
    // In NU IS NU the second NU follows IS, which would not hold it by itself; the running number
    // does.
    if (s.numeric == 1 && (isNumberPart(b) || b == kLbCL || b == kLbCP)) return Pair::Keep;
    // Also covers a closed number: NU CP PO stays whole because CP left `numeric` at 2.
    if (s.numeric != 0 && (b == kLbPO || b == kLbPR)) return Pair::Keep;
    if (a == kLbJL && (b == kLbJL || b == kLbJV || b == kLbH2 || b == kLbH3)) return Pair::Keep;
    if ((a == kLbJV || a == kLbH2) && (b == kLbJV || b == kLbJT)) return Pair::Keep;
    if ((a == kLbJT || a == kLbH3) && b == kLbJT) return Pair::Keep;
    if (isHangul(a) && b == kLbPO) return Pair::Keep;
    if (a == kLbPR && isHangul(b)) return Pair::Keep;
    if (isLetter(a) && isLetter(b)) return Pair::Keep;
    if (a == kLbIS && isLetter(b)) return Pair::Keep;
    // Names kLbOP alone, so a kLbOPWide after a letter or digit can start a new line.
    if ((isLetter(a) || a == kLbNU) && b == kLbOP) return Pair::Keep;
    if (a == kLbCP && (isLetter(b) || b == kLbNU)) return Pair::Keep;
    // Indicators join in twos: in a run of four the counts 1, 2, 3 give keep, break, keep.
    if (a == kLbRI && b == kLbRI && s.regionalRun % 2 == 1) return Pair::Keep;
    if (a == kLbEB && b == kLbEM) return Pair::Keep;
    return Pair::Break;
}

// Moves the state past a character of class `b` (already resolved).
void advance(PairState& s, uint32_t b) {
    uint32_t raw = b;
    // Leaving the other fields alone keeps a number or an indicator run going across marks.
    if ((b == kLbCM || b == kLbZWJ) && !isHardBreak(s.before) && s.before != kLbSP && s.before != kLbZW) {
        s.raw = raw;  // a mark takes the class of its base
        return;
    }
    if (b == kLbCM || b == kLbZWJ) b = kLbAL;
    if (b == kLbNU)
        s.numeric = 1;
    else if (s.numeric == 1 && isNumberPart(b))
        s.numeric = 1;
    else if (s.numeric == 1 && (b == kLbCL || b == kLbCP))
        s.numeric = 2;
    else
        s.numeric = 0;
    // Reads `before` as the previous character, so it has to run ahead of the assignments below.
    s.regionalRun = b == kLbRI ? (s.before == kLbRI ? s.regionalRun + 1 : 1) : 0;
    s.beforeThat = s.before;
    s.before = b;
    s.raw = raw;
    if (b != kLbSP) s.lastNonSpace = b;
}

}  // namespace

// Positions lie between characters. For the classes AL SP AL from 0 to 3 it records an opportunity
// at 2 and a required break at 3. `start` is never recorded, and an empty range or a missing
// callback records nothing, not even the end.
void findLineBreaks(int32_t start, int32_t end, const LineBreakCallbacks& callbacks) {
    if (start >= end || !callbacks.classAt || !callbacks.recordBreak) return;
    PairState state;
    uint32_t first = resolvedClass(callbacks, start);
    state.before = state.lastNonSpace = (first == kLbCM || first == kLbZWJ) ? uint32_t{kLbAL} : first;
    state.raw = first;
    state.numeric = state.before == kLbNU ? 1 : 0;
    state.regionalRun = state.before == kLbRI ? 1 : 0;
    // resolvedClass never returns kLbXX, so it can mark the end of the range without matching a
    // rule.
    uint32_t current = start + 1 < end ? resolvedClass(callbacks, start + 1) : uint32_t{kLbXX};
    for (int32_t position = start + 1; position < end; ++position) {
        uint32_t next = position + 1 < end ? resolvedClass(callbacks, position + 1) : uint32_t{kLbXX};
        Pair pair = decide(state, current, next);
        if (pair != Pair::Keep)
            callbacks.recordBreak(callbacks.context, position,
                                  pair == Pair::Required ? kLineBreakRequired : kLineBreakOpportunity);
        advance(state, current);
        current = next;
    }
    callbacks.recordBreak(callbacks.context, end, kLineBreakRequired);
}

}  // namespace coreplayer
