#include "text/layout/BidiResolver.h"

#include <algorithm>
#include <initializer_list>
#include <numeric>

#include "text/layout/UnicodeProperties.h"

namespace coreplayer {
namespace {

// classes[i]: the working class in the low byte, the original class in the high byte.
uint32_t workingClass(const BidiParagraph& p, int32_t i) {
    return p.classes[i] & 0xFF;
}
uint32_t originalClass(const BidiParagraph& p, int32_t i) {
    return p.classes[i] >> 8;
}
void setWorking(BidiParagraph& p, int32_t i, uint32_t cls) {
    p.classes[i] = static_cast<uint16_t>((p.classes[i] & 0xFF00) | cls);
}

bool isIsolateInitiator(uint32_t cls) {
    return cls == kBidiLRI || cls == kBidiRLI || cls == kBidiFSI;
}
bool isRemoved(uint32_t cls) {
    return cls == kBidiLRE || cls == kBidiRLE || cls == kBidiLRO || cls == kBidiRLO || cls == kBidiPDF ||
           cls == kBidiBN;
}
bool isNeutralOrIsolate(uint32_t cls) {
    return cls == kBidiB || cls == kBidiS || cls == kBidiWS || cls == kBidiON || isIsolateInitiator(cls) ||
           cls == kBidiPDI;
}
// Strong direction for the neutral and bracket rules: numbers count as R.
uint32_t strongDirection(uint32_t cls) {
    if (cls == kBidiL) return kBidiL;
    if (cls == kBidiR || cls == kBidiAL || cls == kBidiEN || cls == kBidiAN) return kBidiR;
    return kBidiON;
}

// The matching PDI of every isolate initiator (or `count` when it has none), -2 for a
// matched PDI, -1 elsewhere. The sequence array serves as the stack of open initiators.
void matchIsolates(BidiParagraph& p) {
    int32_t open = 0;
    for (int32_t i = 0; i < p.count; ++i) {
        uint32_t cls = originalClass(p, i);
        p.matches[i] = -1;
        if (isIsolateInitiator(cls)) {
            p.matches[i] = p.count;
            p.sequence[open++] = i;
        } else if (cls == kBidiPDI && open > 0) {
            p.matches[p.sequence[--open]] = i;
            p.matches[i] = -2;
        } else if (cls == kBidiB) {
            open = 0;
        }
    }
}

uint32_t firstStrongLevel(const BidiParagraph& p, int32_t start, int32_t end) {
    for (int32_t i = start; i < end; ++i) {
        uint32_t cls = originalClass(p, i);
        if (cls == kBidiL) return 0;
        if (cls == kBidiR || cls == kBidiAL) return 1;
        if (isIsolateInitiator(cls)) {
            i = p.matches[i];
            if (i >= end) break;
        }
    }
    return 0;
}

struct StackEntry {
    uint8_t level;
    uint8_t override;  // kBidiON for none
    bool isolate;
};

void resolveExplicit(BidiParagraph& p, uint32_t paragraphLevel) {
    StackEntry stack[kBidiMaxDepth + 2];
    int32_t depth = 0;
    stack[0] = {static_cast<uint8_t>(paragraphLevel), kBidiON, false};
    uint32_t overflowIsolates = 0, overflowEmbeddings = 0, validIsolates = 0;
    for (int32_t i = 0; i < p.count; ++i) {
        uint32_t cls = originalClass(p, i);
        const StackEntry& top = stack[depth];
        switch (cls) {
            case kBidiRLE:
            case kBidiLRE:
            case kBidiRLO:
            case kBidiLRO: {
                bool rtl = cls == kBidiRLE || cls == kBidiRLO;
                uint32_t level = rtl ? (top.level + 1u) | 1u : (top.level + 2u) & ~1u;
                p.levels[i] = top.level;
                if (level <= kBidiMaxDepth && overflowIsolates == 0 && overflowEmbeddings == 0) {
                    uint8_t over = cls == kBidiRLO ? kBidiR : cls == kBidiLRO ? kBidiL : kBidiON;
                    stack[++depth] = {static_cast<uint8_t>(level), over, false};
                } else if (overflowIsolates == 0) {
                    ++overflowEmbeddings;
                }
                break;
            }
            case kBidiRLI:
            case kBidiLRI:
            case kBidiFSI: {
                p.levels[i] = top.level;
                if (top.override != kBidiON) setWorking(p, i, top.override);
                bool rtl = cls == kBidiRLI;
                if (cls == kBidiFSI) rtl = firstStrongLevel(p, i + 1, p.matches[i]) == 1;
                uint32_t level = rtl ? (top.level + 1u) | 1u : (top.level + 2u) & ~1u;
                if (level <= kBidiMaxDepth && overflowIsolates == 0 && overflowEmbeddings == 0) {
                    ++validIsolates;
                    stack[++depth] = {static_cast<uint8_t>(level), kBidiON, true};
                } else {
                    ++overflowIsolates;
                }
                break;
            }
            case kBidiPDI:
                if (overflowIsolates > 0) {
                    --overflowIsolates;
                } else if (validIsolates > 0) {
                    overflowEmbeddings = 0;
                    while (!stack[depth].isolate) --depth;
                    --depth;
                    --validIsolates;
                }
                p.levels[i] = stack[depth].level;
                if (stack[depth].override != kBidiON) setWorking(p, i, stack[depth].override);
                break;
            case kBidiPDF:
                p.levels[i] = top.level;
                if (overflowIsolates > 0) {
                } else if (overflowEmbeddings > 0) {
                    --overflowEmbeddings;
                } else if (!top.isolate && depth > 0) {
                    --depth;
                }
                break;
            case kBidiB:
                p.levels[i] = static_cast<uint8_t>(paragraphLevel);
                break;
            case kBidiBN:
                p.levels[i] = top.level;
                break;
            default:
                p.levels[i] = top.level;
                if (top.override != kBidiON) setWorking(p, i, top.override);
                break;
        }
        if (isRemoved(cls)) setWorking(p, i, kBidiBN);
    }
}

// A bit per bidi class.
constexpr uint32_t classBit(uint32_t cls) {
    return 1u << cls;
}
template <typename... Classes>
constexpr uint32_t classBits(Classes... classes) {
    return (classBit(classes) | ...);
}

// One isolating run sequence: the indexes in `seq[0, n)`, its level and its sos and eos,
// and the classes the paragraph's characters had, a rule for none of which changes nothing.
struct RunSequence {
    const int32_t* seq;
    int32_t n;
    uint32_t level;
    uint32_t sos, eos;
    uint32_t present;
};

void resolveWeak(BidiParagraph& p, const RunSequence& r) {
    const uint32_t present = r.present;
    const bool numbers = present & classBit(kBidiEN);
    // W1: marks take the type of what precedes them.
    uint32_t previous = r.sos;
    for (int32_t k = 0; present & classBit(kBidiNSM) && k < r.n; ++k) {
        int32_t i = r.seq[k];
        uint32_t cls = workingClass(p, i);
        if (cls == kBidiNSM) {
            cls =
                (previous == kBidiLRI || previous == kBidiRLI || previous == kBidiFSI || previous == kBidiPDI)
                    ? uint32_t{kBidiON}
                    : previous;
            setWorking(p, i, cls);
        }
        previous = cls;
    }
    // W2, W3: European numbers after Arabic letters are Arabic numbers; AL becomes R.
    const bool arabicLetters = present & classBit(kBidiAL);
    uint32_t strong = r.sos;
    for (int32_t k = 0; numbers && arabicLetters && k < r.n; ++k) {
        int32_t i = r.seq[k];
        uint32_t cls = workingClass(p, i);
        if (cls == kBidiL || cls == kBidiR || cls == kBidiAL) strong = cls;
        if (cls == kBidiEN && strong == kBidiAL) setWorking(p, i, kBidiAN);
    }
    for (int32_t k = 0; arabicLetters && k < r.n; ++k)
        if (workingClass(p, r.seq[k]) == kBidiAL) setWorking(p, r.seq[k], kBidiR);
    // W4: a single separator between two numbers of the same type (Arabic numbers are
    // there or come from European ones).
    const bool separators = present & classBits(kBidiES, kBidiCS);
    const bool anyNumbers = present & classBits(kBidiEN, kBidiAN);
    for (int32_t k = 1; anyNumbers && separators && k + 1 < r.n; ++k) {
        uint32_t cls = workingClass(p, r.seq[k]);
        uint32_t before = workingClass(p, r.seq[k - 1]), after = workingClass(p, r.seq[k + 1]);
        if (cls == kBidiES && before == kBidiEN && after == kBidiEN)
            setWorking(p, r.seq[k], kBidiEN);
        else if (cls == kBidiCS && before == after && (before == kBidiEN || before == kBidiAN))
            setWorking(p, r.seq[k], before);
    }
    // W5: terminators next to European numbers.
    for (int32_t k = 0; numbers && present & classBit(kBidiET) && k < r.n; ++k) {
        if (workingClass(p, r.seq[k]) != kBidiET) continue;
        int32_t end = k;
        while (end < r.n && workingClass(p, r.seq[end]) == kBidiET) ++end;
        bool touches = (k > 0 && workingClass(p, r.seq[k - 1]) == kBidiEN) ||
                       (end < r.n && workingClass(p, r.seq[end]) == kBidiEN);
        if (touches)
            for (int32_t m = k; m < end; ++m) setWorking(p, r.seq[m], kBidiEN);
        k = end - 1;
    }
    // W6: remaining separators and terminators are neutral.
    for (int32_t k = 0; present & classBits(kBidiES, kBidiET, kBidiCS) && k < r.n; ++k) {
        uint32_t cls = workingClass(p, r.seq[k]);
        if (cls == kBidiES || cls == kBidiET || cls == kBidiCS) setWorking(p, r.seq[k], kBidiON);
    }
    // W7: European numbers after L are L.
    strong = r.sos;
    for (int32_t k = 0; numbers && k < r.n; ++k) {
        uint32_t cls = workingClass(p, r.seq[k]);
        if (cls == kBidiL || cls == kBidiR) strong = cls;
        if (cls == kBidiEN && strong == kBidiL) setWorking(p, r.seq[k], kBidiL);
    }
}

uint32_t canonicalBracket(uint32_t code) {
    if (code == 0x2329) return 0x3008;
    if (code == 0x232A) return 0x3009;
    return code;
}

constexpr int32_t kBracketStackDepth = 63;

void resolveBrackets(BidiParagraph& p, const RunSequence& r) {
    // Pairs as positions in the sequence, sorted by their opening bracket.
    struct Opening {
        uint32_t closing;
        int32_t position;
    };
    Opening stack[kBracketStackDepth];
    int32_t top = 0;
    struct BracketPair {
        int32_t open, close;
    };
    // At most one pair per two characters; a small fixed list refills as needed.
    constexpr int32_t kPairBatch = 64;
    BracketPair pairs[kPairBatch];
    int32_t pairCount = 0;
    uint32_t embedding = r.level & 1 ? kBidiR : kBidiL;

    auto resolvePairs = [&](BracketPair* list, int32_t count) {
        // Sort by opening position (insertion sort of a short list).
        for (int32_t a = 1; a < count; ++a)
            for (int32_t b = a; b > 0 && list[b - 1].open > list[b].open; --b) {
                BracketPair t = list[b];
                list[b] = list[b - 1];
                list[b - 1] = t;
            }
        for (int32_t q = 0; q < count; ++q) {
            int32_t open = list[q].open, close = list[q].close;
            bool sameInside = false, oppositeInside = false;
            for (int32_t k = open + 1; k < close; ++k) {
                uint32_t d = strongDirection(workingClass(p, r.seq[k]));
                if (d == embedding) sameInside = true;
                if (d != kBidiON && d != embedding) oppositeInside = true;
            }
            uint32_t chosen = kBidiON;
            if (sameInside) {
                chosen = embedding;
            } else if (oppositeInside) {
                uint32_t context = r.sos;
                for (int32_t k = open - 1; k >= 0; --k) {
                    uint32_t d = strongDirection(workingClass(p, r.seq[k]));
                    if (d != kBidiON) {
                        context = d;
                        break;
                    }
                }
                chosen = context != embedding ? context : embedding;
            }
            if (chosen == kBidiON) continue;
            for (int32_t k : {open, close}) {
                setWorking(p, r.seq[k], chosen);
                for (int32_t m = k + 1; m < r.n && originalClass(p, r.seq[m]) == kBidiNSM; ++m)
                    setWorking(p, r.seq[m], chosen);
            }
        }
    };

    for (int32_t k = 0; k < r.n; ++k) {
        int32_t i = r.seq[k];
        if (workingClass(p, i) != kBidiON || !p.codes) continue;
        uint32_t partner = 0;
        uint32_t type = bidiBracketOf(p.codes[i], &partner);
        if (type == 1) {
            if (top == kBracketStackDepth) break;
            stack[top++] = {canonicalBracket(partner), k};
        } else if (type == 2) {
            uint32_t code = canonicalBracket(p.codes[i]);
            for (int32_t s = top - 1; s >= 0; --s) {
                if (stack[s].closing != code) continue;
                pairs[pairCount++] = {stack[s].position, k};
                top = s;
                break;
            }
            // Pairs resolve in opening order, so a full list is only resolved once no
            // bracket before its last opening is still open.
            if (pairCount == kPairBatch || (top == 0 && pairCount > 0)) {
                resolvePairs(pairs, pairCount);
                pairCount = 0;
            }
        }
    }
    if (pairCount > 0) resolvePairs(pairs, pairCount);
}

void resolveNeutrals(BidiParagraph& p, const RunSequence& r) {
    uint32_t embedding = r.level & 1 ? kBidiR : kBidiL;
    for (int32_t k = 0; k < r.n; ++k) {
        if (!isNeutralOrIsolate(workingClass(p, r.seq[k]))) continue;
        int32_t end = k;
        while (end < r.n && isNeutralOrIsolate(workingClass(p, r.seq[end]))) ++end;
        uint32_t before = k == 0 ? r.sos : strongDirection(workingClass(p, r.seq[k - 1]));
        uint32_t after = end == r.n ? r.eos : strongDirection(workingClass(p, r.seq[end]));
        uint32_t chosen = before == after ? before : embedding;
        for (int32_t m = k; m < end; ++m) setWorking(p, r.seq[m], chosen);
        k = end - 1;
    }
}

// Implicit levels, once every sequence has its final types (the sequences are found
// from the explicit levels, so these change only afterwards).
void resolveImplicit(BidiParagraph& p) {
    for (int32_t i = 0; i < p.count; ++i) {
        uint32_t cls = workingClass(p, i);
        if (cls == kBidiBN) continue;
        uint32_t level = p.levels[i];
        if ((level & 1) == 0) {
            if (cls == kBidiR)
                level += 1;
            else if (cls == kBidiAN || cls == kBidiEN)
                level += 2;
        } else if (cls == kBidiL || cls == kBidiEN || cls == kBidiAN) {
            level += 1;
        }
        p.levels[i] = static_cast<uint8_t>(level);
    }
}

// The weak types, paired brackets and neutrals of one isolating run sequence.
void resolveSequence(BidiParagraph& p, const RunSequence& r) {
    resolveWeak(p, r);
    // Paired brackets are other neutrals.
    if (r.present & classBit(kBidiON)) resolveBrackets(p, r);
    resolveNeutrals(p, r);
}

// Builds each isolating run sequence into p.sequence and resolves it.
void resolveSequences(BidiParagraph& p, uint32_t paragraphLevel, uint32_t present) {
    // Without embeddings, overrides, isolates and removed characters every character has
    // the paragraph level: the paragraph is one sequence, of every character in order.
    constexpr uint32_t kSplitting = classBits(kBidiLRE, kBidiRLE, kBidiLRO, kBidiRLO, kBidiPDF, kBidiLRI,
                                              kBidiRLI, kBidiFSI, kBidiPDI, kBidiBN);
    if (!(present & kSplitting)) {
        std::iota(p.sequence, p.sequence + p.count, 0);
        const uint32_t direction = paragraphLevel & 1 ? kBidiR : kBidiL;
        resolveSequence(p, RunSequence{p.sequence, p.count, paragraphLevel, direction, direction, present});
        resolveImplicit(p);
        return;
    }
    // A level run starts at a kept character whose predecessor (among kept ones) has
    // another level; a run that begins with a PDI matched by an earlier initiator
    // continues that initiator's sequence and is not a start.
    auto previousKept = [&](int32_t i) {
        for (--i; i >= 0; --i)
            if (workingClass(p, i) != kBidiBN) return i;
        return int32_t{-1};
    };
    auto nextKept = [&](int32_t i) {
        for (++i; i < p.count; ++i)
            if (workingClass(p, i) != kBidiBN) return i;
        return p.count;
    };
    for (int32_t i = 0; i < p.count; ++i) {
        if (workingClass(p, i) == kBidiBN) continue;
        int32_t before = previousKept(i);
        if (before >= 0 && p.levels[before] == p.levels[i]) continue;  // not a run start
        // A matched PDI continues its initiator's sequence.
        if (present & classBit(kBidiPDI) && p.matches[i] == -2) continue;
        // Collect the sequence; the rest of its first level run starts nothing.
        int32_t n = 0;
        int32_t k = i;
        int32_t firstRunEnd = -1;
        uint32_t level = p.levels[i];
        for (;;) {
            int32_t last = k;
            while (k < p.count) {
                if (workingClass(p, k) != kBidiBN) {
                    if (p.levels[k] != level) break;
                    p.sequence[n++] = k;
                    last = k;
                }
                ++k;
            }
            if (firstRunEnd < 0) firstRunEnd = k;
            uint32_t lastClass = originalClass(p, last);
            if (isIsolateInitiator(lastClass) && p.matches[last] < p.count) {
                k = p.matches[last];
                continue;
            }
            break;
        }
        int32_t first = p.sequence[0], last = p.sequence[n - 1];
        int32_t prior = previousKept(first);
        uint32_t priorLevel = prior >= 0 ? p.levels[prior] : paragraphLevel;
        uint32_t followingLevel = paragraphLevel;
        if (!isIsolateInitiator(originalClass(p, last))) {
            int32_t following = nextKept(last);
            if (following < p.count) followingLevel = p.levels[following];
        }
        RunSequence r{p.sequence,
                      n,
                      level,
                      (level > priorLevel ? level : priorLevel) & 1 ? kBidiR : kBidiL,
                      (level > followingLevel ? level : followingLevel) & 1 ? kBidiR : kBidiL,
                      present};
        resolveSequence(p, r);
        i = firstRunEnd - 1;
    }
    resolveImplicit(p);
}

// Separators, and whitespace before them or at the paragraph end, take the paragraph
// level; removed characters take the level of what precedes them.
void resetWhitespace(BidiParagraph& p, uint32_t paragraphLevel, uint32_t present) {
    const uint32_t removed = classBits(kBidiLRE, kBidiRLE, kBidiLRO, kBidiRLO, kBidiPDF, kBidiBN);
    for (int32_t i = 0; present & removed && i < p.count; ++i)
        if (isRemoved(originalClass(p, i)))
            p.levels[i] = i > 0 ? p.levels[i - 1] : static_cast<uint8_t>(paragraphLevel);
    bool trailing = true;
    for (int32_t i = p.count - 1; i >= 0; --i) {
        uint32_t cls = originalClass(p, i);
        if (cls == kBidiS || cls == kBidiB) {
            p.levels[i] = static_cast<uint8_t>(paragraphLevel);
            trailing = true;
        } else if (trailing &&
                   (cls == kBidiWS || isIsolateInitiator(cls) || cls == kBidiPDI || isRemoved(cls))) {
            p.levels[i] = static_cast<uint8_t>(paragraphLevel);
        } else {
            trailing = false;
        }
    }
}

}  // namespace

uint32_t bidiParagraphLevel(const uint16_t* classes, int32_t start, int32_t end) {
    int32_t depth = 0;
    for (int32_t i = start; i < end; ++i) {
        uint32_t cls = classes[i] >> 8;
        if (isIsolateInitiator(cls)) {
            ++depth;
        } else if (cls == kBidiPDI) {
            if (depth > 0) --depth;
        } else if (depth == 0) {
            if (cls == kBidiL) return 0;
            if (cls == kBidiR || cls == kBidiAL) return 1;
        }
    }
    return 0;
}

uint32_t resolveBidiParagraph(BidiParagraph& p, uint32_t paragraphLevel) {
    uint32_t present = 0;
    for (int32_t i = 0; i < p.count; ++i) {
        const uint32_t cls = p.classes[i] & 0xFF;
        p.classes[i] = static_cast<uint16_t>(cls * 0x101);
        present |= classBit(cls & 31);
    }
    if (paragraphLevel > 1) paragraphLevel = bidiParagraphLevel(p.classes, 0, p.count);
    if (p.count == 0) return paragraphLevel;
    const uint32_t isolates = classBits(kBidiLRI, kBidiRLI, kBidiFSI, kBidiPDI);
    const uint32_t explicitClasses = isolates | classBits(kBidiLRE, kBidiRLE, kBidiLRO, kBidiRLO, kBidiPDF);
    if (present & isolates) matchIsolates(p);
    // Without embeddings, overrides and isolates every character has the paragraph level.
    if (present & explicitClasses)
        resolveExplicit(p, paragraphLevel);
    else
        std::fill(p.levels, p.levels + p.count, static_cast<uint8_t>(paragraphLevel));
    resolveSequences(p, paragraphLevel, present);
    resetWhitespace(p, paragraphLevel, present);
    return paragraphLevel;
}

}  // namespace coreplayer
