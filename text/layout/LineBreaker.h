#pragma once
// The Unicode line-breaking algorithm over classes supplied by the caller. The caller
// answers the class of each position (`LineBreakClass`, which it may tailor: a group
// element, an inline object or a soft hyphen) and is told every break opportunity,
// before the position it names. The finder is a template over the caller's two
// operations, `classAt(position)` and `recordBreak(position, kind)`, so that break
// preparation, which asks for every position, does so without a call for each.

#include <cstdint>

#include "text/layout/UnicodeProperties.h"

namespace coreplayer {

enum LineBreakKind : uint32_t { kLineBreakOpportunity = 1, kLineBreakRequired = 2 };

namespace linebreakrules {

// Classes the algorithm resolves before pairing (ambiguous, surrogate, unknown and
// complex-context characters act as letters; conditional Japanese starters as
// non-starters).
inline uint32_t resolvedClass(uint32_t cls) {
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

inline bool isOpening(uint32_t cls) {
    return cls == kLbOP || cls == kLbOPWide;
}
inline bool isHardBreak(uint32_t cls) {
    return cls == kLbBK || cls == kLbCR || cls == kLbLF || cls == kLbNL;
}
inline bool isLetter(uint32_t cls) {
    return cls == kLbAL || cls == kLbHL;
}
inline bool isNumberPart(uint32_t cls) {
    return cls == kLbNU || cls == kLbSY || cls == kLbIS;
}
inline bool isHangul(uint32_t cls) {
    return cls == kLbJL || cls == kLbJV || cls == kLbJT || cls == kLbH2 || cls == kLbH3;
}

// What the pairing remembers of the text before a position.
struct PairState {
    uint32_t before = kLbAL;      // effective class of the last character (marks folded in)
    uint32_t beforeThat = kLbAL;  // effective class of the character before it
    uint32_t raw = kLbAL;         // class of the character just before the position
    uint32_t lastNonSpace = kLbAL;
    uint32_t regionalRun = 0;  // regional indicators ending at `before`
    // 1 inside NU (NU|SY|IS)*, 2 when such a run was closed by CL or CP.
    int numeric = 0;
};

enum class PairAnswer { Break, Keep, Required };

[[gnu::always_inline]] inline PairAnswer decidePair(const PairState& s, uint32_t b, uint32_t next) {
    uint32_t a = s.before;
    // Two letters, the commonest pair, stay together: after a letter the character just
    // before is the letter or a mark on it, so no rule before the letters' own applies.
    if (isLetter(a) && isLetter(b)) return PairAnswer::Keep;
    // Hard breaks.
    if (s.raw == kLbBK) return PairAnswer::Required;
    if (s.raw == kLbCR && b == kLbLF) return PairAnswer::Keep;
    if (s.raw == kLbCR || s.raw == kLbLF || s.raw == kLbNL) return PairAnswer::Required;
    if (isHardBreak(b)) return PairAnswer::Keep;
    if (b == kLbSP || b == kLbZW) return PairAnswer::Keep;
    if (a == kLbZW || (a == kLbSP && s.lastNonSpace == kLbZW)) return PairAnswer::Break;
    if (s.raw == kLbZWJ) return PairAnswer::Keep;
    if (b == kLbCM || b == kLbZWJ) {
        if (!isHardBreak(a) && a != kLbSP && a != kLbZW) return PairAnswer::Keep;
        b = kLbAL;
    }
    if (b == kLbWJ || a == kLbWJ) return PairAnswer::Keep;
    if (a == kLbGL) return PairAnswer::Keep;
    if (b == kLbGL && a != kLbSP && a != kLbBA && a != kLbHY) return PairAnswer::Keep;
    if (b == kLbCL || b == kLbCP || b == kLbEX || b == kLbIS || b == kLbSY) return PairAnswer::Keep;
    uint32_t beforeSpaces = a == kLbSP ? s.lastNonSpace : a;
    if (isOpening(beforeSpaces)) return PairAnswer::Keep;
    if (beforeSpaces == kLbQU && isOpening(b)) return PairAnswer::Keep;
    if ((beforeSpaces == kLbCL || beforeSpaces == kLbCP) && b == kLbNS) return PairAnswer::Keep;
    if (beforeSpaces == kLbB2 && b == kLbB2) return PairAnswer::Keep;
    if (a == kLbSP) return PairAnswer::Break;
    if (b == kLbQU || a == kLbQU) return PairAnswer::Keep;
    if (b == kLbCB || a == kLbCB) return PairAnswer::Break;
    if (b == kLbBA || b == kLbHY || b == kLbNS || a == kLbBB) return PairAnswer::Keep;
    if ((a == kLbHY || a == kLbBA) && s.beforeThat == kLbHL) return PairAnswer::Keep;
    if (a == kLbSY && b == kLbHL) return PairAnswer::Keep;
    if (b == kLbIN) return PairAnswer::Keep;
    if ((isLetter(a) && b == kLbNU) || (a == kLbNU && isLetter(b))) return PairAnswer::Keep;
    if (a == kLbPR && (b == kLbID || b == kLbEB || b == kLbEM)) return PairAnswer::Keep;
    if ((a == kLbID || a == kLbEB || a == kLbEM) && b == kLbPO) return PairAnswer::Keep;
    if ((a == kLbPR || a == kLbPO) && isLetter(b)) return PairAnswer::Keep;
    if (isLetter(a) && (b == kLbPR || b == kLbPO)) return PairAnswer::Keep;
    // Numbers: (PR|PO)? (OP|HY)? NU (NU|SY|IS)* (CL|CP)? (PR|PO)? stays together.
    if ((a == kLbPR || a == kLbPO) && (isOpening(b) || b == kLbHY) && next == kLbNU) return PairAnswer::Keep;
    if ((a == kLbPR || a == kLbPO) && b == kLbNU) return PairAnswer::Keep;
    if ((isOpening(a) || a == kLbHY) && b == kLbNU) return PairAnswer::Keep;
    if (s.numeric == 1 && (isNumberPart(b) || b == kLbCL || b == kLbCP)) return PairAnswer::Keep;
    if (s.numeric != 0 && (b == kLbPO || b == kLbPR)) return PairAnswer::Keep;
    if (a == kLbJL && (b == kLbJL || b == kLbJV || b == kLbH2 || b == kLbH3)) return PairAnswer::Keep;
    if ((a == kLbJV || a == kLbH2) && (b == kLbJV || b == kLbJT)) return PairAnswer::Keep;
    if ((a == kLbJT || a == kLbH3) && b == kLbJT) return PairAnswer::Keep;
    if (isHangul(a) && b == kLbPO) return PairAnswer::Keep;
    if (a == kLbPR && isHangul(b)) return PairAnswer::Keep;
    if (isLetter(a) && isLetter(b)) return PairAnswer::Keep;
    if (a == kLbIS && isLetter(b)) return PairAnswer::Keep;
    if ((isLetter(a) || a == kLbNU) && b == kLbOP) return PairAnswer::Keep;
    if (a == kLbCP && (isLetter(b) || b == kLbNU)) return PairAnswer::Keep;
    if (a == kLbRI && b == kLbRI && s.regionalRun % 2 == 1) return PairAnswer::Keep;
    if (a == kLbEB && b == kLbEM) return PairAnswer::Keep;
    return PairAnswer::Break;
}

// Moves the state past a character of class `b` (already resolved).
[[gnu::always_inline]] inline void advancePairState(PairState& s, uint32_t b) {
    uint32_t raw = b;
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
    s.regionalRun = b == kLbRI ? (s.before == kLbRI ? s.regionalRun + 1 : 1) : 0;
    s.beforeThat = s.before;
    s.before = b;
    s.raw = raw;
    if (b != kLbSP) s.lastNonSpace = b;
}

}  // namespace linebreakrules

// Reports the breaks before the positions start + 1 to end; the end of the text is
// always a required break.
template <typename ClassAt, typename RecordBreak>
void findLineBreaks(int32_t start, int32_t end, ClassAt&& classAt, RecordBreak&& recordBreak) {
    using namespace linebreakrules;
    if (start >= end) return;
    PairState state;
    uint32_t first = resolvedClass(classAt(start));
    state.before = state.lastNonSpace = (first == kLbCM || first == kLbZWJ) ? uint32_t{kLbAL} : first;
    state.raw = first;
    state.numeric = state.before == kLbNU ? 1 : 0;
    state.regionalRun = state.before == kLbRI ? 1 : 0;
    uint32_t current = start + 1 < end ? resolvedClass(classAt(start + 1)) : uint32_t{kLbXX};
    for (int32_t position = start + 1; position < end; ++position) {
        uint32_t next = position + 1 < end ? resolvedClass(classAt(position + 1)) : uint32_t{kLbXX};
        PairAnswer pair = decidePair(state, current, next);
        if (pair != PairAnswer::Keep)
            recordBreak(position, pair == PairAnswer::Required ? kLineBreakRequired : kLineBreakOpportunity);
        advancePairState(state, current);
        current = next;
    }
    recordBreak(end, kLineBreakRequired);
}

}  // namespace coreplayer
