#include "text/layout/fonts/OpenTypeLayout.h"

#include <algorithm>
#include <new>
#include <optional>

#include "text/layout/fonts/SfntFont.h"
#include "text/layout/fonts/SfntNameTable.h"

namespace coreplayer {

// A superset of the glyphs that one lookup's subtables cover, as three 64-bit masks of
// the glyph id's bits 0-5, 4-9 and 9-14: a glyph whose three bits are not all set is
// covered by none of them (a format 3 context counts its first input coverage, which it
// tests first). `kDigestUnusable` marks a lookup whose walk could end in an error for some
// glyph (an unreadable or unsupported subtable or coverage, a format 3 context without
// input); it is always tried.
//
// A ready digest of a lookup with few subtables also keeps where each subtable's header
// led: the subtable itself (past an extension), its type, format and coverage table. The
// walk then tries a subtable without reading its header again.
struct ResolvedSubtable {
    uint32_t header = 0;  // the subtable as the lookup lists it
    uint32_t subtable = 0;
    uint32_t coverage = 0;
    uint16_t type = 0, format = 0;
    uint16_t coverageFormat = 0, coverageCount = 0;
    bool coverageInside = false;  // a format 3 context's first input coverage
    // A class-based pair positioning's class definitions, once read (see below).
    struct KeptPairClasses* pairClasses = nullptr;
    // The coverage as bits, once read (see below).
    struct KeptCoverage* keptCoverage = nullptr;
};

// A subtable's coverage as one bit per glyph from its first listed glyph to its last, with
// the count of bits set in the words before each: a glyph's coverage index is the count
// of listed glyphs before it. Kept only for a coverage whose search answers just that
// (glyphs ascending, or ranges ascending apart, each starting at the count before it),
// spanning at most `kMostListedWords` words, when the face's memory allowed.
struct KeptCoverage {
    uint32_t first = 0, last = 0;
    uint64_t* bits = nullptr;
    uint16_t* before = nullptr;  // in the same block as `bits`, after them
};

// The two class definitions of a class-based pair positioning as a byte per glyph from 0
// (`count` glyphs; glyphs past them have class 0), each kept when it read whole, every
// class fits a byte and the face's memory allowed.
struct KeptPairClasses {
    bool kept[2] = {};
    uint32_t count[2] = {};
    uint8_t* classes[2] = {};
};
constexpr uint32_t kResolvedSubtables = 8;

// A ready digest also keeps, when the face's memory allows, one bit for every glyph from
// the first to the last one its coverages list (at most `kMostListedWords` words of them),
// set for each listed glyph: the test is then exact.
struct LookupDigest {
    enum State : uint8_t { kDigestUnknown, kDigestReady, kDigestUnusable };
    uint64_t masks[3] = {};
    uint32_t firstGlyph = ~0u, lastGlyph = 0;
    uint64_t* listed = nullptr;  // from the word holding `firstGlyph` to the one holding `lastGlyph`, or null
    uint32_t subtables = 0;
    State state = kDigestUnknown;
    // All the lookup's subtables, or 0 when it has more than are kept.
    uint32_t resolvedCount = 0;
    ResolvedSubtable resolved[kResolvedSubtables];
};

// The digests of one table of a face, by lookup index, made on a lookup's first use.
struct LayoutLookupDigests {
    FontAllocator* allocator = nullptr;
    uint32_t count = 0;
    LookupDigest* lookups = nullptr;
};

// The merged lookup list of the last features a face applied from one table: the
// script, language, vertical choice and requested tags it was made for, and the list
// offset and entries `lookupListOpen` gave. Only a list made without any error is kept,
// so the same request answers the same from it.
struct LayoutLookupPlan {
    FontAllocator* allocator = nullptr;
    uint32_t script = 0, language = 0;
    bool vertical = false;
    uint32_t featureCount = 0;
    uint32_t* features = nullptr;
    uint32_t lookupListOffset = 0;
    uint32_t count = 0;
    LookupEntry* entries = nullptr;
};

// The GDEF glyph class of every glyph below `count` (every glyph from `count` on has
// class 0), made on the face's first lookup that asks for a class. `usable` is false
// when the class definition could not be read whole; the lookups then read it glyph by
// glyph as before.
struct LayoutGlyphClasses {
    FontAllocator* allocator = nullptr;
    bool usable = false;
    uint32_t count = 0;
    uint8_t* classes = nullptr;
};

// File-local work of the lookups, in a namespace of its own so that its names stay
// apart from the other sources of the library.
namespace layoutlookups {
namespace {

constexpr uint32_t kModuleLayout = 0x14;
constexpr uint32_t layoutError(uint32_t site, uint32_t kind) {
    return fontErrorCode(site, kModuleLayout, kind);
}
constexpr uint32_t kFeatureSetNoArguments = layoutError(0x16D, kFontBadArgument);
constexpr uint32_t kFeatureArrayNoMemory = layoutError(0x121, kFontNoMemory);
constexpr uint32_t kFeatureGrowNoMemory = layoutError(0x158, kFontNoMemory);
constexpr uint32_t kFeatureCountOverflow = layoutError(0x151, kFontMalformed);
constexpr uint32_t kLookupIndexNoMemory = layoutError(0x9A, kFontNoMemory);
constexpr uint32_t kLookupListNoArguments = layoutError(0x1B0, kFontBadArgument);
constexpr uint32_t kLookupListNoMemory = layoutError(0x1B7, kFontNoMemory);
constexpr uint32_t kCountNoList = layoutError(0x223, kFontBadArgument);
constexpr uint32_t kGdefNoMemory = layoutError(0x2E5, kFontNoMemory);
constexpr uint32_t kApplyBadArguments = layoutError(0x846, kFontBadArgument);
constexpr uint32_t kHasLookupsBadArguments = fontErrorCode(0x379, kModuleFont, kFontBadArgument);
constexpr uint32_t kMarkSetMalformed = layoutError(0x31D, kFontMalformed);
constexpr uint32_t kSubtableUnsupported = layoutError(0x81B, kFontUnsupported);
constexpr uint32_t kCoverageUnsupported = layoutError(0x295, kFontUnsupported);
constexpr uint32_t kClassDefUnsupported = layoutError(0x2C8, kFontUnsupported);
constexpr uint32_t kEmptySequence = layoutError(0x37A, kFontMalformed);
constexpr uint32_t kSequenceNoMemory = layoutError(0x38E, kFontNoMemory);
constexpr uint32_t kComponentsNoMemory = layoutError(0x40A, kFontNoMemory);
constexpr uint32_t kContextEmptyRule = layoutError(0x640, kFontMalformed);
constexpr uint32_t kChainEmptyInput = layoutError(0x68D, kFontMalformed);
constexpr uint32_t kFormat3EmptyInput = layoutError(0x70B, kFontMalformed);
constexpr uint32_t kSequenceIndexOutside = layoutError(0x5D6, kFontMalformed);
constexpr uint32_t kAnchorUnsupported = layoutError(0x52C, kFontMalformed);
constexpr uint32_t kCaretUnsupported = layoutError(0x8C0, kFontUnsupported);

constexpr uint32_t kDefaultScript = fontTag('D', 'F', 'L', 'T');
constexpr uint32_t kDefaultLanguage = fontTag('d', 'f', 'l', 't');
constexpr uint32_t kVerticalFeature = fontTag('v', 'e', 'r', 't');
constexpr uint32_t kNotCovered = 0xFFFF;
constexpr uint32_t kNoMarkSet = 0xFFFF;
constexpr int32_t kStackComponents = 64;
// The lookups whose features an application keeps on the stack; more are allocated.
constexpr uint32_t kStackLookupFeatures = 64;

enum GlyphClassValue : uint32_t { kClassBase = 1, kClassLigature = 2, kClassMark = 3 };
enum MarkCandidates { kMarksUnknown, kMarksNone, kMarksSome };

// Work shared by an application and all its nested lookups.
struct ApplyShared {
    uint32_t budget = kLayoutWorkBudget;
    MarkCandidates marks = kMarksUnknown;
    bool builtByFontTool = false;
    bool spend(FontStatus* status, uint32_t amount) {
        if (amount > budget) {
            budget = 0;
            setFirstError(status, kLayoutBudgetExhausted);
            return false;
        }
        budget -= amount;
        return true;
    }
};

class RangeGlyphs;

struct LookupContext {
    LayoutGlyphRun* run = nullptr;
    LayoutFilter filter = nullptr;
    void* filterObject = nullptr;
    uint32_t table = 0;
    FontStream* stream = nullptr;
    FontStatus* status = nullptr;
    FontStream* gdef = nullptr;
    const GdefTable* gdefTable = nullptr;
    // The face's kept glyph classes, when it has them.
    const LayoutGlyphClasses* classes = nullptr;
    const LookupList* lookups = nullptr;
    uint32_t lookupListOffset = 0;
    int32_t glyph = 0;
    uint32_t coverage = 0;
    int32_t contextStart = 0, contextEnd = 0;
    int32_t rangeStart = 0, rangeEnd = 0;
    uint32_t flag = 0;
    uint32_t markSet = kNoMarkSet;
    uint32_t subtable = 0;
    const uint32_t* features = nullptr;
    int32_t featureCount = 0;
    uint32_t depth = 0;
    ApplyShared* shared = nullptr;
    // The kept subtable being tried, while a digest's resolved subtable is.
    const ResolvedSubtable* resolved = nullptr;
    // The glyphs of the application's range, when it keeps them (see `RangeGlyphs`).
    RangeGlyphs* rangeGlyphs = nullptr;

    StreamReader in() const { return {stream, status}; }
    bool ok() const { return !failed(status); }
};

struct Applied {
    bool applied = false;
    int32_t next = 0;
    int32_t change = 0;
};

// Tells the application's kept range glyphs of the `count` glyphs a substitution put in
// at `index`.
void noteSubstituted(const LookupContext& c, int32_t index, int32_t count);

bool allowed(const LookupContext& c, const int32_t* indices, int32_t count) {
    return !c.filter || c.filter(c.filterObject, c.run, indices, count, c.features, c.featureCount) != 0;
}

inline uint32_t gdefClass(const LookupContext& c, uint32_t glyph) {
    if (c.gdefTable && glyph >= c.gdefTable->firstStart && glyph <= c.gdefTable->firstEnd)
        return c.gdefTable->firstClass;
    // Under an error every read answers 0, as the class definition then does.
    if (c.classes && !failed(c.status)) return glyph < c.classes->count ? c.classes->classes[glyph] : 0;
    uint32_t classDef = c.gdef->readU16(c.gdef, c.status, 4);
    return classDef ? glyphClass(c.gdef, c.status, glyph, classDef) : 0;
}

bool isMark(const LookupContext& c, int32_t index) {
    return c.gdef && gdefClass(c, c.run->glyphAt(index)) == kClassMark;
}

bool skippedMark(const LookupContext& c, uint32_t glyph);

// Whether the lookup skips `glyph`, the glyph at the position it looks at.
inline bool skippedGlyph(const LookupContext& c, uint32_t glyph) {
    if (!c.gdef || !(c.flag & 0xFF1E)) return false;
    uint32_t cls = gdefClass(c, glyph);
    if (cls == kClassBase) return (c.flag & 2) != 0;
    if (cls == kClassLigature) return (c.flag & 4) != 0;
    if (cls != kClassMark) return false;
    if (c.flag & 8) return true;
    return skippedMark(c, glyph);
}

// A mark the lookup does not skip as a mark: its mark glyph set and attachment class.
bool skippedMark(const LookupContext& c, uint32_t glyph) {
    StreamReader g{c.gdef, c.status};
    if (c.flag & 0x10) {
        // Mark glyph sets exist from GDEF 1.2 on; an older header has other data there.
        uint32_t sets = g.u16(2) >= 2 ? g.u16(12) : 0;
        if (sets == 0) return true;
        if (g.u16(sets) != 1 || g.u16(sets + 2) <= c.markSet) {
            setFirstError(c.status, kMarkSetMalformed);
            return true;
        }
        uint32_t coverage = g.u32(sets + 4 + 4 * c.markSet);
        if (!g.ok() || coverage > 0xFFFFFFFFu - sets) return true;
        if (coverageIndex(c.gdef, c.status, glyph, sets + coverage) == kNotCovered) return true;
    }
    if (c.flag >> 8) {
        uint32_t attach = g.u16(10);
        uint32_t markClass = attach ? glyphClass(c.gdef, c.status, glyph, attach) : 0;
        if (markClass != (c.flag >> 8)) return true;
    }
    return false;
}

bool skipped(const LookupContext& c, int32_t index) {
    return c.gdef && (c.flag & 0xFF1E) && skippedGlyph(c, c.run->glyphAt(index));
}

// The next glyph after `from` that the lookup does not skip, before `end`; -1 when none.
int32_t nextUnskipped(const LookupContext& c, int32_t from, int32_t end) {
    for (int32_t j = from + 1; j < end && c.ok(); ++j)
        if (!skipped(c, j)) return j;
    return -1;
}
int32_t previousUnskipped(const LookupContext& c, int32_t from) {
    for (int32_t j = from - 1; j >= c.contextStart && c.ok(); --j)
        if (!skipped(c, j)) return j;
    return -1;
}

uint32_t valueSize(uint32_t format) {
    // Two bytes for each of the low eight bits set, counted a nibble at a time.
    constexpr uint8_t kBits[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
    return 2 * uint32_t(kBits[format & 0xF] + kBits[(format >> 4) & 0xF]);
}

void applyValue(const LookupContext& c, uint32_t format, uint32_t at, int32_t index) {
    // A record of device offsets alone (or of nothing) reads and moves nothing.
    if (!(format & 0xF)) return;
    StreamReader in = c.in();
    int32_t values[4] = {};
    for (uint32_t bit = 0; bit < 4; ++bit) {
        if (format & (1u << bit)) {
            values[bit] = in.s16(at);
            at += 2;
        }
    }
    if (!in.ok() || (!values[0] && !values[1] && !values[2] && !values[3])) return;
    GlyphPosition p = c.run->position(index);
    p.xPlacement += values[0];
    p.yPlacement += values[1];
    p.xAdvance += values[2];
    p.yAdvance += values[3];
    c.run->setPosition(index, p);
}

bool readAnchor(const LookupContext& c, uint32_t at, int32_t& x, int32_t& y) {
    StreamReader in = c.in();
    uint32_t format = in.u16(at);
    if (!in.ok()) return false;
    if (format < 1 || format > 3) {
        setFirstError(c.status, kAnchorUnsupported);
        return false;
    }
    x = in.s16(at + 2);
    y = in.s16(at + 4);
    return in.ok();
}

void finishAttachment(const LookupContext& c, int32_t a, int32_t b, bool cursive) {
    c.run->clearAttachmentPending(cursive && (c.flag & 1) ? a : b);
    for (int32_t k = a + 1; k <= b; ++k) c.run->markAttached(k);
}

// Moves mark `b` onto anchor (x1, y1) of the earlier glyph `a`.
void attachMark(const LookupContext& c, int32_t a, int32_t b, int32_t x1, int32_t y1, int32_t x2,
                int32_t y2) {
    GlyphPosition pa = c.run->position(a), pb = c.run->position(b);
    int32_t dx = x1 - x2 + pa.xPlacement - pb.xPlacement;
    int32_t dy = y1 - y2 + pa.yPlacement - pb.yPlacement;
    if (c.run->bidiLevel(b) % 2 == 0) {
        for (int32_t k = a; k < b; ++k) {
            GlyphPosition pk = c.run->position(k);
            dx -= pk.xAdvance;
            dy -= pk.yAdvance;
        }
    } else {
        for (int32_t k = a + 1; k <= b; ++k) {
            GlyphPosition pk = c.run->position(k);
            dx += pk.xAdvance;
            dy += pk.yAdvance;
        }
    }
    pb.xPlacement += dx;
    pb.yPlacement += dy;
    c.run->setPosition(b, pb);
    finishAttachment(c, a, b, false);
}

void attachCursive(const LookupContext& c, int32_t a, int32_t b, int32_t x1, int32_t y1, int32_t x2,
                   int32_t y2) {
    GlyphPosition pa = c.run->position(a), pb = c.run->position(b);
    GlyphPosition na = pa, nb = pb;
    if (c.run->bidiLevel(a) % 2 == 0) {
        na.xAdvance = pa.xPlacement + x1;
        na.yAdvance = y1 - pa.yPlacement;
        nb.xPlacement = -x2;
        nb.yPlacement = -y2;
        nb.xAdvance -= pb.xPlacement + x2;
        nb.yAdvance -= pb.yPlacement + y2;
    } else {
        na.xPlacement = -x1;
        na.yPlacement = -y1;
        na.xAdvance -= pa.xPlacement + x1;
        na.yAdvance += y1 - pa.yPlacement;
        nb.xAdvance = pb.xPlacement + x2;
        nb.yAdvance = pb.yPlacement + y2;
    }
    c.run->setPosition(a, na);
    c.run->setPosition(b, nb);
    finishAttachment(c, a, b, true);
}

Applied applySubtables(LookupContext& c, uint32_t lookup, uint32_t type);

// --- GSUB ---

Applied singleSubstitution(LookupContext& c, uint32_t format) {
    StreamReader in = c.in();
    uint32_t s = c.subtable, glyph = c.run->glyphAt(c.glyph);
    uint32_t replacement = format == 1 ? (glyph + in.u16(s + 4)) & 0xFFFF : 0;
    if (format == 2) {
        if (c.coverage >= in.u16(s + 4)) return {};
        replacement = in.u16(s + 6 + 2 * c.coverage);
    }
    if (!in.ok() || !allowed(c, &c.glyph, 1)) return {};
    c.run->setGlyph(c.glyph, replacement);
    noteSubstituted(c, c.glyph, 1);
    return {true, c.glyph + 1, 0};
}

Applied multipleSubstitution(LookupContext& c) {
    StreamReader in = c.in();
    uint32_t s = c.subtable;
    if (c.coverage >= in.u16(s + 4)) return {};
    uint32_t sequence = s + in.u16(s + 6 + 2 * c.coverage);
    uint32_t count = in.u16(sequence);
    if (!in.ok()) return {};
    if (count == 0) {
        setFirstError(c.status, kEmptySequence);
        return {};
    }
    if (!allowed(c, &c.glyph, 1) || !c.shared->spend(c.status, count)) return {};
    uint32_t local[kStackComponents];
    FontAllocator* allocator = c.run->allocator();
    uint32_t* glyphs = local;
    if (count > kStackComponents) {
        glyphs = static_cast<uint32_t*>(allocator->alloc(allocator, sizeof(uint32_t) * count));
        if (!glyphs) {
            setFirstError(c.status, kSequenceNoMemory);
            return {};
        }
    }
    for (uint32_t k = 0; k < count; ++k) glyphs[k] = in.u16(sequence + 2 + 2 * k);
    Applied result;
    if (in.ok()) {
        c.run->replaceWithGlyphs(c.glyph, glyphs, static_cast<int32_t>(count));
        if (!failed(c.run->status())) {
            noteSubstituted(c, c.glyph, int32_t(count));
            result = {true, c.glyph + int32_t(count), int32_t(count) - 1};
        }
    }
    if (glyphs != local) allocator->free(allocator, glyphs);
    return result;
}

Applied alternateSubstitution(LookupContext& c) {
    StreamReader in = c.in();
    uint32_t s = c.subtable;
    if (c.coverage >= in.u16(s + 4)) return {};
    uint32_t set = s + in.u16(s + 6 + 2 * c.coverage);
    if (in.u16(set) == 0 || !in.ok()) return {};
    uint32_t replacement = in.u16(set + 2);
    if (!in.ok() || !allowed(c, &c.glyph, 1)) return {};
    c.run->setGlyph(c.glyph, replacement);
    noteSubstituted(c, c.glyph, 1);
    return {true, c.glyph + 1, 0};
}

// Gives the marks after each component their place in the new ligature, and returns the
// ligature's component count.
uint32_t numberLigatureMarks(LookupContext& c, const int32_t* positions, int32_t count, uint32_t ligature) {
    bool classed = c.gdef && gdefClass(c, ligature) == kClassLigature;
    uint32_t before = 0;
    for (int32_t k = 0; k < count && c.ok(); ++k) {
        int32_t end = k + 1 < count ? positions[k + 1] : c.rangeEnd;
        for (int32_t m = positions[k] + 1; m < end && c.ok(); ++m) {
            if (!isMark(c, m)) {
                if (k + 1 == count) break;
                continue;
            }
            uint32_t number = classed ? c.run->componentIndex(m) + before : 0;
            if (number < 65535) c.run->setComponentIndex(m, number);
        }
        before += c.run->componentCount(positions[k]);
    }
    return classed ? before : 1;
}

// The reads of a stream whose bytes are all at hand: a read inside them takes them
// straight away, one past them goes to the stream (which records the error). Unlike the
// stream it answers the bytes under an error too, so it serves only code that checks the
// status before it acts on what it read.
struct HeldStream {
    StreamReader in;
    const uint8_t* bytes;
    uint64_t length;
    uint32_t u16(uint32_t offset) const {
        if (uint64_t{offset} + 2 <= length) return uint32_t(bytes[offset]) << 8 | bytes[offset + 1];
        return in.u16(offset);
    }
    bool ok() const { return in.ok(); }
};

// The stream's reads, held when its bytes are.
HeldStream heldReads(StreamReader in) {
    const uint32_t length = in.stream->dataLength;
    const uint8_t* bytes = length != kStreamUnknownLength ? in.span16(0, length) : nullptr;
    return {in, bytes, bytes ? length : 0};
}

Applied ligatureSubstitution(LookupContext& c) {
    const HeldStream in = heldReads(c.in());
    uint32_t s = c.subtable;
    if (c.coverage >= in.u16(s + 4)) return {};
    uint32_t set = s + in.u16(s + 6 + 2 * c.coverage);
    uint32_t ligatures = in.u16(set);
    int32_t local[kStackComponents];
    int32_t* positions = local;
    int32_t capacity = kStackComponents;
    FontAllocator* allocator = c.run->allocator();
    Applied result;
    // Every ligature of the set looks for its second component at the same place, and
    // finds the same glyph there.
    int32_t second = -2;
    uint32_t secondGlyph = 0;
    // With the set's offsets at hand, a ligature whose first three values are too is
    // passed on them alone when its second component differs.
    const bool offsetsHeld = in.bytes && uint64_t{set} + 2 + 2 * uint64_t{ligatures} <= in.length;
    auto held16 = [&](uint64_t offset) { return uint32_t(in.bytes[offset]) << 8 | in.bytes[offset + 1]; };
    // Whether the glyph after the first (found on the first ask) is not the component
    // `component` reads, which is read after the glyph is found.
    auto secondDiffers = [&](auto component) {
        if (second == -2) {
            second = nextUnskipped(c, c.glyph, c.rangeEnd);
            if (second >= 0) secondGlyph = c.run->glyphAt(second);
        }
        return second < 0 || secondGlyph != component();
    };
    for (uint32_t l = 0; l < ligatures && in.ok() && !result.applied; ++l) {
        if (offsetsHeld && second != -2) {
            // Once the glyph after the first is known, the ligatures passed on their
            // values alone go together, their work spent at once.
            // A ligature stops the pass when its values lie past the table, when it has
            // fewer than two components or more than there is room for, or when its second
            // component is the glyph found (a value no component has when none was).
            const uint32_t stopGlyph = second >= 0 ? secondGlyph : 0x10000;
            const uint32_t room = uint32_t(capacity) - 2;
            uint32_t passing = l;
            for (; passing < ligatures; ++passing) {
                const uint64_t at = uint64_t{set} + held16(uint64_t{set} + 2 + 2 * passing);
                if (at + 6 > in.length || held16(at + 2) - 2 > room || held16(at + 4) == stopGlyph) break;
            }
            if (passing > l && !c.shared->spend(c.status, passing - l)) break;
            l = passing;
            if (l == ligatures) break;
        }
        if (!c.shared->spend(c.status, 1)) break;
        if (offsetsHeld) {
            const uint64_t at = uint64_t{set} + held16(uint64_t{set} + 2 + 2 * l);
            const uint32_t components = at + 6 <= in.length ? held16(at + 2) : 0;
            if (components >= 2 && int32_t(components) <= capacity) {
                if (secondDiffers([&] { return held16(at + 4); })) continue;
            }
        }
        uint32_t at = set + in.u16(set + 2 + 2 * l);
        uint32_t ligature = in.u16(at), components = in.u16(at + 2);
        if (!in.ok() || components == 0) continue;
        if (components >= 2 && int32_t(components) <= capacity) {
            // A ligature whose second component differs is passed at once.
            if (secondDiffers([&] { return in.u16(at + 4); })) continue;
        }
        if (int32_t(components) > capacity) {
            int32_t* grown = static_cast<int32_t*>(allocator->alloc(allocator, sizeof(int32_t) * components));
            if (!grown) {
                setFirstError(c.status, kComponentsNoMemory);
                break;
            }
            if (positions != local) allocator->free(allocator, positions);
            positions = grown;
            capacity = int32_t(components);
        }
        positions[0] = c.glyph;
        bool match = true;
        for (uint32_t k = 1; k < components && match; ++k) {
            if (k == 1 && second == -2) second = nextUnskipped(c, c.glyph, c.rangeEnd);
            int32_t j = k == 1 ? second : nextUnskipped(c, positions[k - 1], c.rangeEnd);
            match = j >= 0 && c.run->glyphAt(j) == in.u16(at + 2 + 2 * k) && in.ok();
            positions[k] = j;
        }
        int32_t n = int32_t(components);
        if (!match || !allowed(c, positions, n)) continue;
        uint32_t total = numberLigatureMarks(c, positions, n, ligature);
        if (!c.ok()) break;
        if (positions[n - 1] - positions[0] == n - 1)
            c.run->ligateRange(positions[0], positions[n - 1] + 1, ligature);
        else
            c.run->ligateSet(positions, n, ligature);
        if (failed(c.run->status())) break;
        noteSubstituted(c, c.glyph, 1);
        c.run->setComponentCount(c.glyph, total);
        result = {true, c.glyph + 1, 1 - n};
    }
    if (positions != local) allocator->free(allocator, positions);
    return result;
}

// --- contexts ---

enum class MatchKind { Glyphs, Classes, Coverages };

// How one sequence of a rule compares glyphs: the values (glyph ids, classes or coverage
// offsets relative to `base`) at `at`, two bytes apart.
struct SequenceMatch {
    MatchKind kind;
    uint32_t classDef = 0;
    uint32_t base = 0;
};

bool matches(LookupContext& c, const SequenceMatch& m, uint32_t value, int32_t index) {
    uint32_t glyph = c.run->glyphAt(index);
    if (m.kind == MatchKind::Glyphs) return glyph == value;
    if (m.kind == MatchKind::Classes) return glyphClass(c.stream, c.status, glyph, m.classDef) == value;
    return coverageIndex(c.stream, c.status, glyph, m.base + value) != kNotCovered;
}

// Matches `count` values from `at` forward after position `from`, before `end`.
bool matchForward(LookupContext& c, const SequenceMatch& m, uint32_t at, uint32_t count, int32_t from,
                  int32_t end, int32_t* positions) {
    StreamReader in = c.in();
    for (uint32_t k = 0; k < count; ++k) {
        int32_t j = nextUnskipped(c, from, end);
        if (j < 0 || !matches(c, m, in.u16(at + 2 * k), j) || !in.ok()) return false;
        if (positions) positions[k] = j;
        from = j;
    }
    return true;
}

bool matchBackward(LookupContext& c, const SequenceMatch& m, uint32_t at, uint32_t count, bool reversed) {
    StreamReader in = c.in();
    int32_t from = c.glyph;
    for (uint32_t k = 0; k < count; ++k) {
        int32_t j = previousUnskipped(c, from);
        uint32_t value = in.u16(at + 2 * (reversed ? count - 1 - k : k));
        if (j < 0 || !matches(c, m, value, j) || !in.ok()) return false;
        from = j;
    }
    return true;
}

// Applies the lookup records at `records` to the matched input positions.
Applied applyRecords(LookupContext& c, uint32_t records, uint32_t recordCount, const int32_t* positions,
                     int32_t inputCount) {
    StreamReader in = c.in();
    int32_t change = 0;
    for (uint32_t r = 0; r < recordCount && c.ok(); ++r) {
        uint32_t sequence = in.u16(records + 4 * r), index = in.u16(records + 4 * r + 2);
        if (!in.ok()) break;
        if (sequence >= uint32_t(inputCount)) {
            setFirstError(c.status, kSequenceIndexOutside);
            break;
        }
        if (c.depth + 1 >= kLayoutNestingLimit) continue;
        uint32_t lookupCount = in.u16(c.lookupListOffset);
        if (index >= lookupCount || !in.ok()) continue;
        uint32_t lookup = c.lookupListOffset + in.u16(c.lookupListOffset + 2 + 2 * index);
        LookupContext nested = c;
        nested.depth = c.depth + 1;
        nested.rangeEnd = c.rangeEnd + change;
        nested.contextEnd = c.contextEnd + change;
        nested.glyph = positions[sequence];
        nested.flag = in.u16(lookup + 2);
        uint32_t subtables = in.u16(lookup + 4);
        nested.markSet = nested.flag & 0x10 ? in.u16(lookup + 6 + 2 * subtables) : kNoMarkSet;
        if (!in.ok()) break;
        if (nested.glyph >= nested.rangeEnd || nested.glyph >= c.run->length() ||
            skipped(nested, nested.glyph))
            continue;
        Applied done = applySubtables(nested, lookup, in.u16(lookup));
        if (done.applied) change += done.change;
    }
    return {true, positions[inputCount - 1] + 1 + change, change};
}

// Matches the input glyphs after the current one (`inputCount` − 1 values from `rest`)
// and, for a chain, the lookahead and the record count that follow them; applies the
// records when the rule matches and the filter allows it.
Applied matchInputAndApply(LookupContext& c, const SequenceMatch& input, const SequenceMatch& lookahead,
                           uint32_t rest, uint32_t inputCount, bool chain, uint32_t recordCount) {
    StreamReader in = c.in();
    int32_t local[kStackComponents];
    int32_t* positions = local;
    FontAllocator* allocator = c.run->allocator();
    if (inputCount > uint32_t(kStackComponents)) {
        positions = static_cast<int32_t*>(allocator->alloc(allocator, sizeof(int32_t) * inputCount));
        if (!positions) {
            setFirstError(c.status, kComponentsNoMemory);
            return {};
        }
    }
    positions[0] = c.glyph;
    bool match = matchForward(c, input, rest, inputCount - 1, c.glyph, c.rangeEnd, positions + 1);
    uint32_t at = rest + 2 * (inputCount - 1);
    if (match && chain) {
        uint32_t lookaheadCount = in.u16(at);
        match = in.ok() && matchForward(c, lookahead, at + 2, lookaheadCount, positions[inputCount - 1],
                                        c.contextEnd, nullptr);
        at += 2 + 2 * lookaheadCount;
        recordCount = in.u16(at);
        at += 2;
    }
    Applied result;
    if (match && in.ok() && allowed(c, positions, int32_t(inputCount)))
        result = applyRecords(c, at, recordCount, positions, int32_t(inputCount));
    if (positions != local) allocator->free(allocator, positions);
    return result;
}

// One context or chained rule at `rule`.
Applied applyRule(LookupContext& c, uint32_t rule, bool chain, const SequenceMatch& backtrack,
                  const SequenceMatch& input, const SequenceMatch& lookahead) {
    StreamReader in = c.in();
    uint32_t at = rule;
    uint32_t backtrackCount = 0;
    if (chain) {
        backtrackCount = in.u16(at);
        if (!in.ok() || !matchBackward(c, backtrack, at + 2, backtrackCount, false)) return {};
        at += 2 + 2 * backtrackCount;
    }
    uint32_t inputCount = in.u16(at);
    if (!in.ok()) return {};
    if (inputCount == 0) {
        setFirstError(c.status, chain ? kChainEmptyInput : kContextEmptyRule);
        return {};
    }
    uint32_t recordCount = chain ? 0 : in.u16(at + 2);
    return matchInputAndApply(c, input, lookahead, at + (chain ? 2 : 4), inputCount, chain, recordCount);
}

Applied applyRuleSet(LookupContext& c, uint32_t set, bool chain, const SequenceMatch& backtrack,
                     const SequenceMatch& input, const SequenceMatch& lookahead) {
    StreamReader in = c.in();
    uint32_t rules = in.u16(set);
    for (uint32_t r = 0; r < rules && in.ok(); ++r) {
        if (!c.shared->spend(c.status, 1)) break;
        Applied done = applyRule(c, set + in.u16(set + 2 + 2 * r), chain, backtrack, input, lookahead);
        if (done.applied || !c.ok()) return done;
    }
    return {};
}

Applied contextFormat3(LookupContext& c, bool chain) {
    StreamReader in = c.in();
    uint32_t s = c.subtable, at = s + 2;
    SequenceMatch coverages{MatchKind::Coverages, 0, s};
    uint32_t backtrackCount = 0;
    if (chain) {
        backtrackCount = in.u16(at);
        at += 2 + 2 * backtrackCount;
    }
    uint32_t inputCount = in.u16(at);
    if (!in.ok()) return {};
    if (inputCount == 0) {
        setFirstError(c.status, chain ? kFormat3EmptyInput : kContextEmptyRule);
        return {};
    }
    uint32_t inputs = at + (chain ? 2 : 4);
    if (!matches(c, coverages, in.u16(inputs), c.glyph) || !in.ok()) return {};
    if (chain) {
        bool reversed = c.table == kTableGsub && c.shared->builtByFontTool && backtrackCount >= 2;
        if (!matchBackward(c, coverages, s + 4, backtrackCount, reversed)) return {};
    }
    uint32_t recordCount = chain ? 0 : in.u16(at + 2);
    return matchInputAndApply(c, coverages, coverages, inputs + 2, inputCount, chain, recordCount);
}

Applied applyContext(LookupContext& c, uint32_t format, bool chain) {
    if (format == 3) return contextFormat3(c, chain);
    StreamReader in = c.in();
    uint32_t s = c.subtable;
    if (format == 1) {
        SequenceMatch glyphs{MatchKind::Glyphs};
        if (c.coverage >= in.u16(s + 4) || !in.ok()) return {};
        return applyRuleSet(c, s + in.u16(s + 6 + 2 * c.coverage), chain, glyphs, glyphs, glyphs);
    }
    uint32_t inputClasses = s + in.u16(s + (chain ? 6 : 4));
    SequenceMatch backtrack{MatchKind::Classes, chain ? s + in.u16(s + 4) : 0};
    SequenceMatch input{MatchKind::Classes, inputClasses};
    SequenceMatch lookahead{MatchKind::Classes, chain ? s + in.u16(s + 8) : 0};
    uint32_t cls = glyphClass(c.stream, c.status, c.run->glyphAt(c.glyph), inputClasses);
    uint32_t setCount = in.u16(s + (chain ? 10 : 6));
    if (!in.ok() || cls >= setCount) return {};
    uint32_t set = in.u16(s + (chain ? 12 : 8) + 2 * cls);
    if (set == 0 || !in.ok()) return {};
    return applyRuleSet(c, s + set, chain, backtrack, input, lookahead);
}

// --- GPOS ---

Applied singlePositioning(LookupContext& c, uint32_t format) {
    StreamReader in = c.in();
    uint32_t s = c.subtable, valueFormat = in.u16(s + 4);
    uint32_t at = s + 6;
    if (format == 2) {
        if (c.coverage >= in.u16(s + 6)) return {};
        at = s + 8 + c.coverage * valueSize(valueFormat);
    }
    if (!in.ok() || !allowed(c, &c.glyph, 1)) return {};
    applyValue(c, valueFormat, at, c.glyph);
    return {true, c.glyph + 1, 0};
}

Applied pairPositioning(LookupContext& c, uint32_t format) {
    StreamReader in = c.in();
    uint32_t s = c.subtable;
    int32_t j = nextUnskipped(c, c.glyph, c.rangeEnd);
    if (j < 0) return {};
    uint32_t format1 = in.u16(s + 4), format2 = in.u16(s + 6);
    uint32_t size1 = valueSize(format1), size2 = valueSize(format2);
    uint32_t record = 0;
    if (format == 1) {
        if (c.coverage >= in.u16(s + 8)) return {};
        uint32_t set = s + in.u16(s + 10 + 2 * c.coverage);
        uint32_t count = in.u16(set), second = c.run->glyphAt(j);
        uint32_t stride = 2 + size1 + size2;
        for (uint32_t k = 0; k < count && in.ok(); ++k) {
            if (in.u16(set + 2 + k * stride) == second) {
                record = set + 4 + k * stride;
                break;
            }
        }
    } else {
        const ResolvedSubtable* r = c.resolved && c.resolved->subtable == s ? c.resolved : nullptr;
        auto classOf = [&](int k, uint32_t glyph) {
            if (const KeptPairClasses* p = r ? r->pairClasses : nullptr; p && p->kept[k])
                return glyph < p->count[k] ? uint32_t{p->classes[k][glyph]} : 0u;
            return glyphClass(c.stream, c.status, glyph, s + in.u16(s + 8 + 2 * uint32_t(k)));
        };
        uint32_t class1 = classOf(0, c.run->glyphAt(c.glyph));
        uint32_t class2 = classOf(1, c.run->glyphAt(j));
        uint32_t class1Count = in.u16(s + 12), class2Count = in.u16(s + 14);
        if (class1 >= class1Count || class2 >= class2Count) return {};
        record = s + 16 + (class1 * class2Count + class2) * (size1 + size2);
    }
    int32_t pair[2] = {c.glyph, j};
    if (record == 0 || !in.ok() || !allowed(c, pair, 2)) return {};
    applyValue(c, format1, record, c.glyph);
    applyValue(c, format2, record + size1, j);
    return {true, format2 ? j + 1 : j, 0};
}

Applied cursivePositioning(LookupContext& c) {
    StreamReader in = c.in();
    uint32_t s = c.subtable;
    int32_t j = nextUnskipped(c, c.glyph, c.rangeEnd);
    if (j < 0) return {};
    uint32_t count = in.u16(s + 4);
    uint32_t next = coverageIndex(c.stream, c.status, c.run->glyphAt(j), s + in.u16(s + 2));
    if (next == kNotCovered || next >= count || c.coverage >= count || !in.ok()) return {};
    uint32_t exit = in.u16(s + 6 + 4 * c.coverage + 2), entry = in.u16(s + 6 + 4 * next);
    int32_t pair[2] = {c.glyph, j};
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (!exit || !entry || !in.ok() || !allowed(c, pair, 2)) return {};
    if (readAnchor(c, s + exit, x1, y1) && readAnchor(c, s + entry, x2, y2))
        attachCursive(c, c.glyph, j, x1, y1, x2, y2);
    return {};
}

Applied markAttachment(LookupContext& c, uint32_t type) {
    StreamReader in = c.in();
    uint32_t s = c.subtable;
    int32_t base = -1;
    for (int32_t k = c.glyph - 1; k >= c.contextStart && c.ok(); --k) {
        if (skipped(c, k) || (type != 6 && isMark(c, k))) continue;
        base = k;
        break;
    }
    if (base < 0) return {};
    if (type == 6 && c.run->componentIndex(base) != c.run->componentIndex(c.glyph)) return {};
    uint32_t baseIndex = coverageIndex(c.stream, c.status, c.run->glyphAt(base), s + in.u16(s + 4));
    uint32_t classCount = in.u16(s + 6);
    uint32_t marks = s + in.u16(s + 8), bases = s + in.u16(s + 10);
    if (baseIndex == kNotCovered || c.coverage >= in.u16(marks) || !in.ok()) return {};
    uint32_t markClass = in.u16(marks + 2 + 4 * c.coverage), markAnchor = in.u16(marks + 4 + 4 * c.coverage);
    if (markClass >= classCount || baseIndex >= in.u16(bases) || !in.ok()) return {};
    uint32_t anchor = 0;
    if (type == 5) {
        uint32_t attach = bases + in.u16(bases + 2 + 2 * baseIndex);
        uint32_t components = in.u16(attach);
        if (components == 0 || !in.ok()) return {};
        uint32_t row = std::min(c.run->componentIndex(c.glyph), components - 1);
        anchor = in.u16(attach + 2 + 2 * (row * classCount + markClass));
        if (anchor) anchor += attach;
    } else {
        anchor = in.u16(bases + 2 + 2 * (baseIndex * classCount + markClass));
        if (anchor) anchor += bases;
    }
    int32_t pair[2] = {base, c.glyph};
    if (!anchor || !markAnchor || !in.ok() || !allowed(c, pair, 2)) return {};
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (!readAnchor(c, anchor, x1, y1) || !readAnchor(c, marks + markAnchor, x2, y2)) return {};
    attachMark(c, base, c.glyph, x1, y1, x2, y2);
    return {true, c.glyph + 1, 0};
}

// --- dispatch ---

// The highest format of each lookup type (formats start at 1); 0 = not handled here.
constexpr uint8_t kGsubFormats[] = {0, 2, 1, 1, 1, 3, 3};
constexpr uint8_t kGposFormats[] = {0, 2, 2, 1, 1, 1, 1, 3, 3};

bool supported(uint32_t table, uint32_t type, uint32_t format) {
    const uint8_t* formats = table == kTableGsub ? kGsubFormats : kGposFormats;
    uint32_t types = table == kTableGsub ? sizeof(kGsubFormats) : sizeof(kGposFormats);
    return type < types && format >= 1 && format <= formats[type];
}

bool isContext(uint32_t table, uint32_t type) {
    return table == kTableGsub ? type == 5 || type == 6 : type == 7 || type == 8;
}

Applied applyCovered(LookupContext& c, uint32_t type, uint32_t format);

// Tries one subtable at c.subtable; false with an error when it cannot be handled.
Applied applySubtable(LookupContext& c, uint32_t type) {
    StreamReader in = c.in();
    uint32_t format = in.u16(c.subtable);
    if (!in.ok()) return {};
    uint32_t extension = c.table == kTableGsub ? 7 : 9;
    if (type == extension) {
        uint32_t target = in.u32(c.subtable + 4);
        type = in.u16(c.subtable + 2);
        if (!in.ok() || format != 1 || type == extension || target > 0xFFFFFFFFu - c.subtable) {
            setFirstError(c.status, kSubtableUnsupported);
            return {};
        }
        c.subtable += target;
        format = in.u16(c.subtable);
        if (!in.ok()) return {};
    }
    if (!supported(c.table, type, format)) {
        setFirstError(c.status, kSubtableUnsupported);
        return {};
    }
    bool gposMark = c.table == kTableGpos && type >= 4 && type <= 6;
    if (gposMark && c.run->noMark(c.glyph)) return {};
    bool context = isContext(c.table, type);
    if (!(context && format == 3)) {
        c.coverage =
            coverageIndex(c.stream, c.status, c.run->glyphAt(c.glyph), c.subtable + in.u16(c.subtable + 2));
        if (c.coverage == kNotCovered || !c.ok()) return {};
    }
    return applyCovered(c, type, format);
}

// The subtable at c.subtable of `type` and `format`, past its coverage test.
Applied applyCovered(LookupContext& c, uint32_t type, uint32_t format) {
    if (isContext(c.table, type)) return applyContext(c, format, type == (c.table == kTableGsub ? 6u : 8u));
    if (c.table == kTableGsub) {
        switch (type) {
            case 1:
                return singleSubstitution(c, format);
            case 2:
                return multipleSubstitution(c);
            case 3:
                return alternateSubstitution(c);
            default:
                return ligatureSubstitution(c);
        }
    }
    switch (type) {
        case 1:
            return singlePositioning(c, format);
        case 2:
            return pairPositioning(c, format);
        case 3:
            return cursivePositioning(c);
        default:
            return markAttachment(c, type);
    }
}

// A subtable changes only the context's subtable and coverage; each attempt starts from
// the caller's, and the caller gets them back.
Applied applySubtables(LookupContext& c, uint32_t lookup, uint32_t type) {
    StreamReader in = c.in();
    const uint32_t subtable = c.subtable, coverage = c.coverage;
    Applied done;
    uint32_t count = in.u16(lookup + 4);
    for (uint32_t j = 0; j < count && c.ok(); ++j) {
        if (!c.shared->spend(c.status, 1)) break;
        uint32_t offset = in.u16(lookup + 6 + 2 * j);
        if (!in.ok()) break;
        c.subtable = lookup + offset;
        c.coverage = coverage;
        done = applySubtable(c, type);
        if (done.applied) break;
    }
    c.subtable = subtable;
    c.coverage = coverage;
    return done.applied ? done : Applied{};
}

uint32_t searchHeldCoverage(const uint8_t* entries, uint32_t format, uint32_t count, uint32_t glyph);

// The bits set in `word`, counted in place (the library's builds do not assume a counting
// instruction, and the call that stands in for one costs more).
inline uint32_t bitsSet(uint64_t word) {
    word -= (word >> 1) & 0x5555555555555555u;
    word = (word & 0x3333333333333333u) + ((word >> 2) & 0x3333333333333333u);
    word = (word + (word >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return uint32_t((word * 0x0101010101010101u) >> 56);
}

uint32_t keptCoverageIndex(const KeptCoverage& k, uint32_t glyph) {
    if (glyph - k.first > k.last - k.first) return kNotCovered;
    const uint32_t w = (glyph >> 6) - (k.first >> 6);
    const uint64_t word = k.bits[w];
    if (!(word >> (glyph & 63) & 1)) return kNotCovered;
    return k.before[w] + bitsSet(word & ((uint64_t{1} << (glyph & 63)) - 1));
}

// `applySubtables` for a lookup whose digest keeps its subtables: each is tried as there,
// its coverage searched in place. A subtable whose coverage the stream does not read
// straight away is tried as `applySubtable` tries it, reading its header.
Applied applyResolvedSubtables(LookupContext& c, const LookupDigest& d, uint32_t lookupType) {
    StreamReader in = c.in();
    const uint32_t subtable = c.subtable, coverage = c.coverage;
    Applied done;
    for (uint32_t j = 0; j < d.resolvedCount && c.ok(); ++j) {
        if (!c.shared->spend(c.status, 1)) break;
        const ResolvedSubtable& r = d.resolved[j];
        c.coverage = coverage;
        const uint8_t* entries =
            in.span16(uint64_t{r.coverage} + 4, uint64_t{r.coverageCount} * (r.coverageFormat == 1 ? 2 : 6));
        if (!entries) {
            c.subtable = r.header;
            done = applySubtable(c, lookupType);
        } else {
            c.subtable = r.subtable;
            done = {};
            const bool gposMark = c.table == kTableGpos && r.type >= 4 && r.type <= 6;
            if (!(gposMark && c.run->noMark(c.glyph))) {
                const uint32_t glyph = c.run->glyphAt(c.glyph);
                const uint32_t found =
                    r.keptCoverage ? keptCoverageIndex(*r.keptCoverage, glyph)
                                   : searchHeldCoverage(entries, r.coverageFormat, r.coverageCount, glyph);
                if (found != kNotCovered) {
                    if (!r.coverageInside) c.coverage = found;
                    const ResolvedSubtable* outer = c.resolved;
                    c.resolved = &r;
                    done = applyCovered(c, r.type, r.format);
                    c.resolved = outer;
                }
            }
        }
        if (done.applied) break;
    }
    c.subtable = subtable;
    c.coverage = coverage;
    return done.applied ? done : Applied{};
}

bool hasNoMarkCandidates(LookupContext& c) {
    if (c.shared->marks == kMarksUnknown) {
        c.shared->marks = kMarksNone;
        for (int32_t k = c.rangeStart; k < c.rangeEnd; ++k) {
            if (!c.run->noMark(k)) {
                c.shared->marks = kMarksSome;
                break;
            }
        }
    }
    return c.shared->marks == kMarksNone;
}

// --- digests ---

constexpr uint32_t kDigestShifts[3] = {0, 4, 9};

constexpr uint32_t kMostListedWords = 256;

// The listed bits being set, from the word of glyph `64 * base` on.
struct ListedBits {
    uint64_t* words = nullptr;
    uint32_t base = 0;
};

// Adds [first, last] to the masks and, once the listed bits exist, to them.
void digestAddRange(LookupDigest& d, uint32_t first, uint32_t last, ListedBits listed) {
    d.firstGlyph = std::min(d.firstGlyph, first);
    d.lastGlyph = std::max(d.lastGlyph, last);
    if (listed.words)
        for (uint32_t g = first; g <= last; ++g)
            listed.words[(g >> 6) - listed.base] |= uint64_t{1} << (g & 63);
    for (int k = 0; k < 3; ++k) {
        const uint32_t a = first >> kDigestShifts[k], b = last >> kDigestShifts[k];
        if (b - a >= 63) {
            d.masks[k] = ~uint64_t{0};
            continue;
        }
        for (uint32_t v = a; v <= b; ++v) d.masks[k] |= uint64_t{1} << (v & 63);
    }
}

bool masksMayCover(const LookupDigest& d, uint32_t glyph) {
    for (int k = 0; k < 3; ++k)
        if (!(d.masks[k] >> ((glyph >> kDigestShifts[k]) & 63) & 1)) return false;
    return true;
}

inline bool digestMayCover(const LookupDigest& d, uint32_t glyph) {
    if (d.listed)
        return glyph >= d.firstGlyph && glyph <= d.lastGlyph &&
               (d.listed[(glyph >> 6) - (d.firstGlyph >> 6)] >> (glyph & 63) & 1);
    return masksMayCover(d, glyph);
}

// The walk of one lookup past glyphs that lie in place: the digest's test and the
// lookup's verdict on each glyph class, taken from the context and the digest once so that
// they stay at hand through the loop.
class InPlacePass {
public:
    InPlacePass(const LookupContext& c, const LookupDigest& d)
        : run_(c.run),
          digest_(d),
          listed_(d.listed),
          first_(d.firstGlyph),
          span_(d.lastGlyph - d.firstGlyph),
          firstWord_(d.firstGlyph >> 6),
          skips_(c.gdef && (c.flag & 0xFF1E)),
          inRange_(c.gdefTable && c.gdefTable->firstEnd >= c.gdefTable->firstStart),
          rangeStart_(inRange_ ? c.gdefTable->firstStart : 0),
          rangeSpan_(inRange_ ? c.gdefTable->firstEnd - c.gdefTable->firstStart : 0),
          rangeClass_(inRange_ ? c.gdefTable->firstClass : 0),
          classes_(c.classes ? c.classes->classes : nullptr),
          classCount_(c.classes ? c.classes->count : 0),
          verdict_{0, int8_t(c.flag & 2 ? 1 : 0), int8_t(c.flag & 4 ? 1 : 0), int8_t(c.flag & 8 ? 1 : -1)} {}

    // Passes the glyphs after `g` and before `stop` for as long as the digest admits none
    // of them and whether the lookup skips each is known without a read (its class kept
    // or in the first class range, and not a mark that only `skippedGlyph` can judge);
    // counts the passed glyphs the lookup does not skip into `passed` and returns the
    // last glyph passed (`g` when none is).
    int32_t pass(int32_t g, int32_t stop, uint64_t& passed) const {
        size_t stride = 0;
        const uint8_t* at = run_->glyphIdsInPlace(&stride);
        if (!at) return g;
        at += size_t(g + 1) * stride;
        uint64_t count = 0;
        for (; g + 1 < stop; ++g, at += stride) {
            const uint32_t glyph = *reinterpret_cast<const uint32_t*>(at);
            if (listed_ ? glyph - first_ <= span_ && (listed_[(glyph >> 6) - firstWord_] >> (glyph & 63) & 1)
                        : masksMayCover(digest_, glyph))
                break;
            if (!skips_) {
                ++count;
                continue;
            }
            uint32_t cls = 0;
            if (inRange_ && glyph - rangeStart_ <= rangeSpan_)
                cls = rangeClass_;
            else if (classes_)
                cls = glyph < classCount_ ? classes_[glyph] : 0;
            else
                break;
            const int skip = cls < 4 ? verdict_[cls] : 0;
            if (skip < 0) break;
            count += uint64_t(1 - skip);
        }
        passed += count;
        return g;
    }

private:
    const LayoutGlyphRun* run_;
    const LookupDigest& digest_;
    const uint64_t* listed_;
    uint32_t first_, span_, firstWord_;
    bool skips_, inRange_;
    uint32_t rangeStart_, rangeSpan_, rangeClass_;
    const uint8_t* classes_;
    uint32_t classCount_;
    int8_t verdict_[4];
};

// The glyph ids of the range one application walks, one bit each, so that a lookup none of
// whose listed glyphs is among them passes the range without a walk. A substitution adds
// the glyphs it puts in and leaves set those it takes out: the bits hold at least every
// glyph of the range, whatever the lookups did. Beside them, how many of the range's
// glyphs have each GDEF class, counted when asked and again after a substitution.
class RangeGlyphs {
public:
    // False when a glyph id does not fit 16 bits: the range then keeps nothing.
    bool build(LayoutGlyphRun* run, int32_t start, int32_t end) {
        size_t stride = 0;
        const uint8_t* at = run->glyphIdsInPlace(&stride);
        // The loop keeps the span and the count at hand, not in the members.
        Span span = span_;
        for (int32_t g = start; g < end; ++g) {
            const uint32_t glyph =
                at ? *reinterpret_cast<const uint32_t*>(at + size_t(g) * stride) : run->glyph(g);
            if (!set(glyph, span)) return usable_ = false;
        }
        span_ = span;
        return true;
    }
    void add(uint32_t glyph) {
        countsKnown_ = false;
        if (usable_ && !set(glyph, span_)) usable_ = false;
    }
    // Whether some glyph of the range may be among those the digest lists; true for a
    // digest without listed glyphs, or once a glyph id did not fit.
    bool meets(const LookupDigest& d) const {
        if (!usable_ || !d.listed) return true;
        const uint32_t firstWord = d.firstGlyph >> 6, span = (d.lastGlyph >> 6) - firstWord;
        for (uint32_t k = 0; k < span_.touched; ++k) {
            const uint32_t w = touched_[k];
            if (w - firstWord <= span && (d.listed[w - firstWord] & words_[w])) return true;
        }
        return false;
    }
    // The range's glyphs of no class (or a class past the mark's), base, ligature and mark
    // class in [c.rangeStart, end), or null when a glyph's class needs a read (it is
    // neither in the first class range nor among the face's kept classes).
    const uint32_t* classCounts(const LookupContext& c, int32_t end) {
        if (!countsKnown_) {
            countsKnown_ = true;
            countsUsable_ = true;
            std::fill(counts_, counts_ + 4, 0u);
            const GdefTable* t = c.gdefTable;
            for (int32_t g = c.rangeStart; g < end; ++g) {
                const uint32_t glyph = c.run->glyphAt(g);
                uint32_t cls = 0;
                if (t && glyph >= t->firstStart && glyph <= t->firstEnd) {
                    cls = t->firstClass;
                } else if (c.classes) {
                    cls = glyph < c.classes->count ? c.classes->classes[glyph] : 0;
                } else {
                    countsUsable_ = false;
                    break;
                }
                ++counts_[cls <= kClassMark ? cls : 0];
            }
        }
        return countsUsable_ ? counts_ : nullptr;
    }

private:
    // Only words_[low, high) are meaningful; the first `touched` of touched_ are those
    // with a bit set.
    struct Span {
        uint32_t low = 0, high = 0, touched = 0;
    };

    // False for a glyph id past 16 bits.
    bool set(uint32_t glyph, Span& span) {
        const uint32_t w = glyph >> 6;
        if (w - span.low >= span.high - span.low) {
            if (w >= kWords) return false;
            span = widened(w, span);
        }
        const uint64_t word = words_[w];
        touched_[span.touched] = uint16_t(w);
        span.touched += word == 0;
        words_[w] = word | uint64_t{1} << (glyph & 63);
        return true;
    }
    // The span made to hold words_[w], the words between it and the span's cleared. It
    // takes and gives the span by value, so that a loop over glyphs keeps it in registers.
    Span widened(uint32_t w, Span span) {
        if (span.low >= span.high) {
            span.low = w, span.high = w + 1, words_[w] = 0;
        } else if (w < span.low) {
            std::fill(words_ + w, words_ + span.low, uint64_t{0});
            span.low = w;
        } else {
            std::fill(words_ + span.high, words_ + w + 1, uint64_t{0});
            span.high = w + 1;
        }
        return span;
    }

    static constexpr uint32_t kWords = 1024;
    uint64_t words_[kWords];
    // Room for one more, written before it is known whether it counts.
    uint16_t touched_[kWords + 1];
    Span span_;
    bool usable_ = true;
    bool countsKnown_ = false, countsUsable_ = false;
    uint32_t counts_[4] = {};
};

void noteSubstituted(const LookupContext& c, int32_t index, int32_t count) {
    if (c.rangeGlyphs)
        for (int32_t k = 0; k < count; ++k) c.rangeGlyphs->add(c.run->glyphAt(index + k));
}

// Passes the whole range at once when no glyph of it is among those the digest lists,
// spending what the walk would have: the lookup's subtables for each glyph it does not
// skip. False, with nothing spent, when the walk is needed: some glyph may be covered, or
// whether the lookup skips one needs a read.
bool passedWithoutWalk(LookupContext& c, const LookupDigest& d) {
    if (!d.listed || c.rangeGlyphs->meets(d)) return false;
    const int32_t end = std::min(c.rangeEnd, c.run->length());
    uint64_t tried = end > c.rangeStart ? uint64_t(end - c.rangeStart) : 0;
    if (c.gdef && (c.flag & 0xFF1E)) {
        const uint32_t* counts = c.rangeGlyphs->classCounts(c, end);
        if (!counts) return false;
        // A mark the lookup does not skip as a mark may still be skipped by its set or
        // attachment class, which only a read tells.
        if (counts[kClassMark] && !(c.flag & 8) && ((c.flag & 0x10) || (c.flag >> 8))) return false;
        if (c.flag & 2) tried -= counts[kClassBase];
        if (c.flag & 4) tried -= counts[kClassLigature];
        if (c.flag & 8) tried -= counts[kClassMark];
    }
    if (tried) c.shared->spend(c.status, uint32_t(std::min<uint64_t>(tried * d.subtables, 0xFFFFFFFFu)));
    return true;
}

// Adds every glyph of the coverage table at `coverage`; false when reading it could fail
// (the lookup then keeps no digest).
bool digestAddCoverage(StreamReader in, uint32_t coverage, LookupDigest& d, ListedBits listed) {
    const uint32_t format = in.u16(coverage), count = in.u16(coverage + 2);
    if (!in.ok() || (format != 1 && format != 2)) return false;
    for (uint32_t k = 0; k < count && in.ok(); ++k) {
        if (format == 1) {
            const uint32_t glyph = in.u16(coverage + 4 + 2 * k);
            digestAddRange(d, glyph, glyph, listed);
        } else {
            const uint32_t at = coverage + 4 + 6 * k;
            const uint32_t first = in.u16(at), last = in.u16(at + 2);
            in.u16(at + 4);
            // A range that ends before it starts matches no glyph in the search.
            if (first <= last) digestAddRange(d, first, last, listed);
        }
    }
    return in.ok();
}

// The digest of the lookup at `lookup`, read as `applySubtable` reads each subtable up to
// its coverage test; with `listed`, the listed glyphs' bits are set as well.
void buildDigest(FontStream* stream, uint32_t table, uint32_t lookup, LookupDigest& d, ListedBits listed) {
    FontStatus local = 0;
    StreamReader in{stream, &local};
    d = LookupDigest{};
    d.state = LookupDigest::kDigestUnusable;
    const uint32_t lookupType = in.u16(lookup);
    const uint32_t count = in.u16(lookup + 4);
    const uint32_t extension = table == kTableGsub ? 7 : 9;
    for (uint32_t j = 0; j < count; ++j) {
        uint32_t subtable = lookup + in.u16(lookup + 6 + 2 * j);
        uint32_t format = in.u16(subtable);
        uint32_t type = lookupType;
        if (!in.ok()) return;
        if (type == extension) {
            const uint32_t target = in.u32(subtable + 4);
            type = in.u16(subtable + 2);
            if (!in.ok() || format != 1 || type == extension || target > 0xFFFFFFFFu - subtable) return;
            subtable += target;
            format = in.u16(subtable);
            if (!in.ok()) return;
        }
        if (!supported(table, type, format)) return;
        // A format 3 context tests its first input coverage (one without input ends in an
        // error for every glyph).
        const bool coverageInside = isContext(table, type) && format == 3;
        uint32_t coverage = 0;
        if (coverageInside) {
            const bool chain = type == (table == kTableGsub ? 6u : 8u);
            uint32_t at = subtable + 2;
            if (chain) at += 2 + 2 * in.u16(at);
            const uint32_t inputCount = in.u16(at);
            if (!in.ok() || inputCount == 0) return;
            coverage = subtable + in.u16(at + (chain ? 2 : 4));
        } else {
            coverage = subtable + in.u16(subtable + 2);
        }
        if (!in.ok() || !digestAddCoverage(in, coverage, d, listed)) return;
        if (j < kResolvedSubtables) {
            ResolvedSubtable& r = d.resolved[j];
            r.header = lookup + in.u16(lookup + 6 + 2 * j);
            r.subtable = subtable;
            r.coverage = coverage;
            r.type = uint16_t(type);
            r.format = uint16_t(format);
            r.coverageFormat = uint16_t(in.u16(coverage));
            r.coverageCount = uint16_t(in.u16(coverage + 2));
            r.coverageInside = coverageInside;
            if (!in.ok()) return;
        }
    }
    d.subtables = count;
    d.resolvedCount = count <= kResolvedSubtables ? count : 0;
    d.state = LookupDigest::kDigestReady;
}

bool readGlyphClasses(FontStream* stream, uint32_t classDef, LayoutGlyphClasses& out);

// Reads the class definitions of the digest's class-based pair positionings into bytes
// per glyph; a definition that does not read whole, has a class past a byte, reaches past
// `kMostKeptClassGlyphs` glyphs or whose memory is refused keeps none, and is searched at
// every pair.
constexpr uint32_t kMostKeptClassGlyphs = 16384;

void keepPairClasses(FontAllocator* allocator, FontStream* stream, LookupDigest& d) {
    for (uint32_t j = 0; j < d.resolvedCount; ++j) {
        ResolvedSubtable& r = d.resolved[j];
        if (r.type != 2 || r.format != 2) continue;
        FontStatus local = 0;
        StreamReader in{stream, &local};
        const uint32_t definitions[2] = {r.subtable + in.u16(r.subtable + 8),
                                         r.subtable + in.u16(r.subtable + 10)};
        if (!in.ok()) continue;
        auto* kept = fontNew<KeptPairClasses>(allocator);
        if (!kept) continue;
        for (int k = 0; k < 2; ++k) {
            LayoutGlyphClasses made;
            made.allocator = allocator;
            if (readGlyphClasses(stream, definitions[k], made) && made.count <= kMostKeptClassGlyphs) {
                kept->kept[k] = true;
                kept->count[k] = made.count;
                kept->classes[k] = made.classes;
            } else if (made.classes) {
                allocator->free(allocator, made.classes);
            }
        }
        r.pairClasses = kept;
    }
}

// Reads the coverage of each of the digest's kept subtables into bits where its search
// answers a glyph's count among the listed ones (see `KeptCoverage`); any other coverage,
// one that does not read whole or whose memory is refused keeps none, and is searched.
KeptCoverage* keepCoverage(FontAllocator* allocator, FontStream* stream, const ResolvedSubtable& r) {
    FontStatus local = 0;
    StreamReader in{stream, &local};
    const uint32_t count = r.coverageCount, entries = r.coverage + 4;
    if (count == 0 || (r.coverageFormat != 1 && r.coverageFormat != 2)) return nullptr;
    const bool ranges = r.coverageFormat == 2;
    int64_t previous = -1;
    uint32_t listed = 0, first = 0;
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t start = in.u16(entries + (ranges ? 6 : 2) * k);
        const uint32_t end = ranges ? in.u16(entries + 6 * k + 2) : start;
        if (!in.ok() || int64_t{start} <= previous || end < start ||
            (ranges && in.u16(entries + 6 * k + 4) != listed))
            return nullptr;
        if (k == 0) first = start;
        listed += end - start + 1;
        previous = end;
    }
    const uint32_t last = uint32_t(previous);
    const uint32_t words = (last >> 6) - (first >> 6) + 1;
    if (!in.ok() || listed >= kNotCovered || words > kMostListedWords) return nullptr;
    auto* kept = fontNew<KeptCoverage>(allocator);
    if (!kept) return nullptr;
    kept->bits =
        static_cast<uint64_t*>(allocator->alloc(allocator, words * (sizeof(uint64_t) + sizeof(uint16_t))));
    if (!kept->bits) {
        fontDelete(allocator, kept);
        return nullptr;
    }
    kept->first = first;
    kept->last = last;
    kept->before = reinterpret_cast<uint16_t*>(kept->bits + words);
    std::fill(kept->bits, kept->bits + words, uint64_t{0});
    const uint32_t base = first >> 6;
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t start = in.u16(entries + (ranges ? 6 : 2) * k);
        const uint32_t end = ranges ? in.u16(entries + 6 * k + 2) : start;
        for (uint32_t g = start; g <= end; ++g) kept->bits[(g >> 6) - base] |= uint64_t{1} << (g & 63);
    }
    uint32_t before = 0;
    for (uint32_t w = 0; w < words; ++w) {
        kept->before[w] = uint16_t(before);
        before += bitsSet(kept->bits[w]);
    }
    return kept;
}

void freeKeptCoverage(FontAllocator* allocator, KeptCoverage* kept) {
    if (!kept) return;
    allocator->free(allocator, kept->bits);
    fontDelete(allocator, kept);
}

// The face's digest of lookup `index` of `table`, made now if needed; null when the face
// keeps none (memory refused, or a lookup index past the list).
const LookupDigest* lookupDigest(SfntFont* font, FontStream* stream, uint32_t table, uint32_t lookupList,
                                 uint32_t index, uint32_t offset) {
    LayoutLookupDigests*& digests = font->lookupDigests[table == kTableGsub ? 0 : 1];
    if (!digests) {
        FontStatus local = 0;
        StreamReader in{stream, &local};
        const uint32_t count = in.u16(lookupList);
        if (!in.ok() || count == 0) return nullptr;
        FontAllocator* allocator = font->allocator;
        auto* made = fontNew<LayoutLookupDigests>(allocator);
        if (!made) return nullptr;
        made->lookups = static_cast<LookupDigest*>(allocator->alloc(allocator, sizeof(LookupDigest) * count));
        if (!made->lookups) {
            fontDelete(allocator, made);
            return nullptr;
        }
        for (uint32_t k = 0; k < count; ++k) new (&made->lookups[k]) LookupDigest{};
        made->allocator = allocator;
        made->count = count;
        digests = made;
    }
    if (index >= digests->count) return nullptr;
    LookupDigest& d = digests->lookups[index];
    if (d.state == LookupDigest::kDigestUnknown) {
        buildDigest(stream, table, offset, d, {});
        // The same reads again, now setting the listed glyphs' bits; a refusal (or a span
        // of glyphs too wide) keeps the masks alone.
        FontAllocator* allocator = font->allocator;
        const uint32_t base = d.firstGlyph >> 6;
        const uint32_t words = d.firstGlyph <= d.lastGlyph ? (d.lastGlyph >> 6) - base + 1 : 0;
        auto* listed = d.state == LookupDigest::kDigestReady && words && words <= kMostListedWords
                           ? static_cast<uint64_t*>(allocator->alloc(allocator, sizeof(uint64_t) * words))
                           : nullptr;
        if (listed) {
            std::fill(listed, listed + words, uint64_t{0});
            buildDigest(stream, table, offset, d, {listed, base});
            if (d.state == LookupDigest::kDigestReady)
                d.listed = listed;
            else
                allocator->free(allocator, listed);
        }
        if (d.state == LookupDigest::kDigestReady && table == kTableGpos)
            keepPairClasses(allocator, stream, d);
        for (uint32_t j = 0; d.state == LookupDigest::kDigestReady && j < d.resolvedCount; ++j)
            d.resolved[j].keptCoverage = keepCoverage(allocator, stream, d.resolved[j]);
    }
    return d.state == LookupDigest::kDigestReady ? &d : nullptr;
}

// Every glyph's class from the class definition at `classDef`, as `glyphClass` answers it;
// false when some read would fail or a class does not fit a byte.
bool readGlyphClasses(FontStream* gdef, uint32_t classDef, LayoutGlyphClasses& out) {
    FontStatus local = 0;
    StreamReader in{gdef, &local};
    const uint32_t format = in.u16(classDef);
    if (!in.ok() || (format != 1 && format != 2)) return false;
    uint32_t count = 0;
    bool ordered = true;
    if (format == 1) {
        const uint32_t start = in.u16(classDef + 2), values = in.u16(classDef + 4);
        if (values) in.u16(classDef + 6 + 2 * (values - 1));
        count = values ? start + values : 0;
    } else {
        const uint32_t ranges = in.u16(classDef + 2);
        uint32_t previousEnd = 0;
        for (uint32_t k = 0; k < ranges && in.ok(); ++k) {
            const uint32_t at = classDef + 4 + 6 * k;
            const uint32_t first = in.u16(at), last = in.u16(at + 2);
            in.u16(at + 4);
            ordered = ordered && first <= last && (k == 0 || first > previousEnd);
            previousEnd = last;
            count = std::max(count, last + 1);
        }
    }
    if (!in.ok()) return false;
    FontAllocator* allocator = out.allocator;
    out.classes = count ? static_cast<uint8_t*>(allocator->alloc(allocator, count)) : nullptr;
    if (count && !out.classes) return false;
    out.count = count;
    for (uint32_t g = 0; g < count; ++g) out.classes[g] = 0;
    if (format == 1) {
        // A list of classes from its first glyph on, read whole above.
        const uint32_t start = in.u16(classDef + 2), values = in.u16(classDef + 4);
        for (uint32_t k = 0; k < values; ++k) {
            const uint32_t value = in.u16(classDef + 6 + 2 * k);
            if (value > 0xFF) return false;
            out.classes[start + k] = uint8_t(value);
        }
        return in.ok();
    }
    if (format == 2 && ordered) {
        // Ranges in order: the search finds the one range holding a glyph.
        for (uint32_t k = 0, ranges = in.u16(classDef + 2); k < ranges; ++k) {
            const uint32_t at = classDef + 4 + 6 * k;
            const uint32_t value = in.u16(at + 4);
            if (value > 0xFF) return false;
            for (uint32_t g = in.u16(at), last = in.u16(at + 2); g <= last; ++g)
                out.classes[g] = uint8_t(value);
        }
        return in.ok();
    }
    for (uint32_t g = 0; g < count; ++g) {
        const uint32_t value = glyphClass(gdef, &local, g, classDef);
        if (value > 0xFF) return false;
        out.classes[g] = uint8_t(value);
    }
    return in.ok();
}

const LayoutGlyphClasses* faceGlyphClasses(SfntFont* font, FontStream* gdef) {
    if (!font->glyphClasses) {
        FontAllocator* allocator = font->allocator;
        auto* made = fontNew<LayoutGlyphClasses>(allocator);
        if (!made) return nullptr;
        made->allocator = allocator;
        FontStatus local = 0;
        const uint32_t classDef = gdef->readU16(gdef, &local, 4);
        made->usable = !local && classDef != 0 && readGlyphClasses(gdef, classDef, *made);
        font->glyphClasses = made;
    }
    return font->glyphClasses->usable ? font->glyphClasses : nullptr;
}

// --- tables ---

uint32_t scriptOffset(StreamReader in, uint32_t scriptList, uint32_t script, bool fallback) {
    uint32_t count = in.u16(scriptList), found = 0, fallbackOffset = 0;
    for (uint32_t k = 0; k < count && in.ok(); ++k) {
        uint32_t tag = in.u32(scriptList + 2 + 6 * k);
        uint32_t offset = in.u16(scriptList + 6 + 6 * k);
        if (tag == script) {
            found = offset;
            break;
        }
        if (tag == kDefaultScript && !fallbackOffset) fallbackOffset = offset;
    }
    if (!in.ok()) return 0;
    if (!found && fallback) found = fallbackOffset;
    return found ? scriptList + found : 0;
}

void freeFeatures(FontAllocator* allocator, LayoutFeature* features, uint32_t count) {
    for (uint32_t k = 0; k < count; ++k)
        if (features[k].lookups) allocator->free(allocator, features[k].lookups);
    allocator->free(allocator, features);
}

// Reads the lookups of the feature record `index` into `feature`.
bool readFeature(FontAllocator* allocator, StreamReader in, uint32_t featureList, uint32_t index,
                 LayoutFeature& feature) {
    if (index >= in.u16(featureList)) return in.ok();
    uint32_t record = featureList + 2 + 6 * index;
    feature.tag = in.u32(record);
    uint32_t table = featureList + in.u16(record + 4);
    uint32_t count = in.u16(table + 2);
    if (!in.ok() || count == 0) return in.ok();
    // Every index must lie in the table, so a hostile count cannot ask for a huge array.
    in.u16(table + 4 + 2 * (count - 1));
    if (!in.ok()) return false;
    feature.lookups = static_cast<uint16_t*>(allocator->alloc(allocator, sizeof(uint16_t) * count));
    if (!feature.lookups) {
        setFirstError(in.status, kLookupIndexNoMemory);
        return false;
    }
    for (uint32_t k = 0; k < count; ++k) feature.lookups[k] = uint16_t(in.u16(table + 4 + 2 * k));
    feature.lookupCount = count;
    if (!std::is_sorted(feature.lookups, feature.lookups + count))
        std::sort(feature.lookups, feature.lookups + count);
    return in.ok();
}

struct LookupOrder {
    bool operator()(const LookupEntry& a, const LookupEntry& b) const {
        return a.index != b.index ? a.index < b.index : a.feature < b.feature;
    }
};

}  // namespace
}  // namespace layoutlookups

namespace layoutlookups {
namespace {

// Table bytes wholly at hand: no read of them can fail.
struct HeldBytes {
    const uint8_t* bytes;
    uint32_t u16(uint32_t offset) const { return uint32_t(bytes[offset]) << 8 | bytes[offset + 1]; }
    bool ok() const { return true; }
};

// The binary searches of coverage and class tables, over the entries at `base` of
// either reader; a stream that fails a read ends the search as not found.

// Finds the range record (start, end, value) of the `ranges` at `base` that holds `glyph`.
template <class Reader>
bool findRange(const Reader& in, uint32_t base, uint32_t ranges, uint32_t glyph, uint32_t& start,
               uint32_t& value) {
    int32_t low = 0, high = int32_t(ranges) - 1;
    while (low <= high && in.ok()) {
        int32_t mid = low + (high - low) / 2;
        uint32_t at = base + 6 * uint32_t(mid);
        start = in.u16(at);
        uint32_t end = in.u16(at + 2);
        if (glyph < start)
            high = mid - 1;
        else if (glyph > end)
            low = mid + 1;
        else {
            value = in.u16(at + 4);
            return in.ok();
        }
    }
    return false;
}

template <class Reader>
uint32_t searchCoverage(const Reader& in, uint32_t base, uint32_t format, uint32_t count, uint32_t glyph) {
    if (format != 1) {
        uint32_t start = 0, value = 0;
        if (!findRange(in, base, count, glyph, start, value)) return kNotCovered;
        uint32_t index = glyph - start + value;
        return index < kNotCovered ? index : kNotCovered;
    }
    int32_t low = 0, high = int32_t(count) - 1;
    while (low <= high && in.ok()) {
        int32_t mid = low + (high - low) / 2;
        uint32_t id = in.u16(base + 2 * uint32_t(mid));
        if (id == glyph) return in.ok() ? uint32_t(mid) : kNotCovered;
        if (id < glyph)
            low = mid + 1;
        else
            high = mid - 1;
    }
    return kNotCovered;
}

template <class Reader>
uint32_t searchClassRanges(const Reader& in, uint32_t base, uint32_t ranges, uint32_t glyph) {
    uint32_t start = 0, value = 0;
    return findRange(in, base, ranges, glyph, start, value) ? value : 0;
}

uint32_t searchHeldCoverage(const uint8_t* entries, uint32_t format, uint32_t count, uint32_t glyph) {
    return searchCoverage(HeldBytes{entries}, 0, format, count, glyph);
}

}  // namespace
}  // namespace layoutlookups

uint32_t coverageIndex(FontStream* stream, FontStatus* status, uint32_t glyph, uint32_t coverage) {
    using namespace layoutlookups;
    StreamReader in{stream, status};
    // The header and entries of a table the stream holds are read in place.
    if (const uint8_t* head = in.span16(coverage, 4)) {
        const uint32_t format = HeldBytes{head}.u16(0), count = HeldBytes{head}.u16(2);
        if (format == 1 || format == 2) {
            if (const uint8_t* entries =
                    in.span16(uint64_t{coverage} + 4, uint64_t{count} * (format == 1 ? 2 : 6)))
                return searchHeldCoverage(entries, format, count, glyph);
        }
    }
    uint32_t format = in.u16(coverage), count = in.u16(coverage + 2);
    if (!in.ok()) return kNotCovered;
    if (format != 1 && format != 2) {
        setFirstError(status, kCoverageUnsupported);
        return kNotCovered;
    }
    if (const uint8_t* entries = in.span16(uint64_t{coverage} + 4, uint64_t{count} * (format == 1 ? 2 : 6)))
        return searchHeldCoverage(entries, format, count, glyph);
    return searchCoverage(in, coverage + 4, format, count, glyph);
}

uint32_t glyphClass(FontStream* stream, FontStatus* status, uint32_t glyph, uint32_t classDef) {
    using namespace layoutlookups;
    StreamReader in{stream, status};
    if (const uint8_t* head = in.span16(classDef, 4); head && HeldBytes{head}.u16(0) == 2) {
        const uint32_t ranges = HeldBytes{head}.u16(2);
        if (const uint8_t* entries = in.span16(uint64_t{classDef} + 4, uint64_t{ranges} * 6))
            return searchClassRanges(HeldBytes{entries}, 0, ranges, glyph);
    }
    uint32_t format = in.u16(classDef);
    if (!in.ok()) return 0;
    if (format == 1) {
        uint32_t start = in.u16(classDef + 2), count = in.u16(classDef + 4);
        if (!in.ok() || glyph < start || glyph - start >= count) return 0;
        uint32_t value = in.u16(classDef + 6 + 2 * (glyph - start));
        return in.ok() ? value : 0;
    }
    if (format != 2) {
        setFirstError(status, kClassDefUnsupported);
        return 0;
    }
    const uint32_t ranges = in.u16(classDef + 2);
    if (const uint8_t* entries = in.span16(uint64_t{classDef} + 4, uint64_t{ranges} * 6))
        return searchClassRanges(HeldBytes{entries}, 0, ranges, glyph);
    return searchClassRanges(in, classDef + 4, ranges, glyph);
}

namespace layoutlookups {
namespace {

// The first class range of the glyph class definition, when it has the format that has
// ranges and at least one of them.
std::optional<GdefTable> firstClassRange(FontStatus* status, FontStream* gdef) {
    if (failed(status) || !gdef) return std::nullopt;
    StreamReader in{gdef, status};
    uint32_t classDef = in.u16(4);
    if (!in.ok() || classDef == 0 || in.u16(classDef) != 2 || in.u16(classDef + 2) == 0) return std::nullopt;
    uint32_t start = in.u16(classDef + 4), end = in.u16(classDef + 6), cls = in.u16(classDef + 8);
    if (!in.ok()) return std::nullopt;
    return GdefTable{nullptr, start, end, cls};
}

}  // namespace
}  // namespace layoutlookups

GdefTable* gdefOpen(FontAllocator* allocator, FontStatus* status, FontStream* gdef) {
    using namespace layoutlookups;
    const std::optional<GdefTable> range = firstClassRange(status, gdef);
    if (!range) return nullptr;
    GdefTable* table = fontNew<GdefTable>(allocator);
    if (!table) {
        setFirstError(status, kGdefNoMemory);
        return nullptr;
    }
    *table = *range;
    table->allocator = allocator;
    return table;
}

void gdefClose(GdefTable* table) {
    using namespace layoutlookups;
    if (table) fontDelete(table->allocator, table);
}

FeatureSet* featureSetOpen(FontAllocator* allocator, FontStatus* status, FontStream* table, uint32_t script,
                           uint32_t language, bool vertical, uint32_t tableTag) {
    using namespace layoutlookups;
    if (failed(status)) return nullptr;
    if (!allocator || !table) {
        setFirstError(status, kFeatureSetNoArguments);
        return nullptr;
    }
    StreamReader in{table, status};
    uint32_t scriptList = in.u16(4), featureList = in.u16(6), lookupList = in.u16(8);
    if (!in.ok()) return nullptr;
    FeatureSet* set = fontNew<FeatureSet>(allocator);
    if (!set) {
        setFirstError(status, kFeatureArrayNoMemory);
        return nullptr;
    }
    set->allocator = allocator;
    set->lookupListOffset = lookupList;
    uint32_t scriptTable = scriptList ? scriptOffset(in, scriptList, script, true) : 0;
    if (!scriptTable) return set;
    uint32_t langSys = in.u16(scriptTable);
    if (language != kDefaultLanguage) {
        uint32_t languages = in.u16(scriptTable + 2);
        for (uint32_t k = 0; k < languages && in.ok(); ++k) {
            if (in.u32(scriptTable + 4 + 6 * k) == language) {
                langSys = in.u16(scriptTable + 8 + 6 * k);
                break;
            }
        }
    }
    if (!in.ok() || !langSys) return set;
    langSys += scriptTable;
    uint32_t count = in.u16(langSys + 4);
    if (count) in.u16(langSys + 6 + 2 * (count - 1));
    if (!in.ok()) return set;
    // One spare entry for a vertical feature from outside the language system.
    set->features =
        static_cast<LayoutFeature*>(allocator->alloc(allocator, sizeof(LayoutFeature) * (count + 1)));
    if (!set->features) {
        setFirstError(status, kFeatureArrayNoMemory);
        return set;
    }
    for (uint32_t k = 0; k <= count; ++k) new (&set->features[k]) LayoutFeature{};
    bool hasVertical = false;
    for (uint32_t k = 0; k < count && in.ok(); ++k) {
        if (!readFeature(allocator, in, featureList, in.u16(langSys + 6 + 2 * k), set->features[k])) break;
        set->count = k + 1;
        hasVertical = hasVertical || set->features[k].tag == kVerticalFeature;
    }
    if (in.ok() && vertical && tableTag == kTableGsub && !hasVertical) {
        uint32_t records = in.u16(featureList);
        for (uint32_t k = 0; k < records && in.ok(); ++k) {
            if (in.u32(featureList + 2 + 6 * k) != kVerticalFeature) continue;
            if (set->count >= 0xFFFF) {
                setFirstError(status, kFeatureCountOverflow);
                break;
            }
            if (!readFeature(allocator, in, featureList, k, set->features[set->count])) {
                setFirstError(status, kFeatureGrowNoMemory);
                break;
            }
            ++set->count;
            break;
        }
    }
    return set;
}

void featureSetClose(FeatureSet* set) {
    using namespace layoutlookups;
    if (!set) return;
    FontAllocator* allocator = set->allocator;
    if (set->features) freeFeatures(allocator, set->features, set->count + 1);
    set->features = nullptr;
    fontDelete(allocator, set);
}

LookupList* lookupListOpen(FontAllocator* allocator, FontStatus* status, FontStream* table,
                           const FeatureSet* set, const uint32_t* features, uint32_t featureCount) {
    using namespace layoutlookups;
    if (failed(status)) return nullptr;
    if (!allocator || !table || !set || (featureCount && !features)) {
        setFirstError(status, kLookupListNoArguments);
        return nullptr;
    }
    LookupList* list = fontNew<LookupList>(allocator);
    if (!list) {
        setFirstError(status, kLookupListNoMemory);
        return nullptr;
    }
    list->allocator = allocator;
    uint64_t total = 0;
    for (uint32_t r = 0; r < featureCount; ++r) {
        for (uint32_t f = 0; f < set->count; ++f) {
            if (set->features[f].tag == features[r]) {
                total += set->features[f].lookupCount;
                break;
            }
        }
    }
    if (total == 0) return list;
    if (total > 0xFFFFFFF) {
        setFirstError(status, kLookupListNoMemory);
        return list;
    }
    list->entries = static_cast<LookupEntry*>(allocator->alloc(allocator, sizeof(LookupEntry) * total));
    if (!list->entries) {
        setFirstError(status, kLookupListNoMemory);
        return list;
    }
    for (uint32_t r = 0; r < featureCount; ++r) {
        for (uint32_t f = 0; f < set->count; ++f) {
            const LayoutFeature& feature = set->features[f];
            if (feature.tag != features[r]) continue;
            for (uint32_t k = 0; k < feature.lookupCount; ++k)
                list->entries[list->count++] = {0, r, feature.lookups[k]};
            break;
        }
    }
    std::sort(list->entries, list->entries + list->count, LookupOrder{});
    StreamReader in{table, status};
    uint32_t lookupList = set->lookupListOffset;
    uint32_t lookupCount = in.u16(lookupList);
    uint32_t kept = 0;
    for (uint32_t k = 0; k < list->count && in.ok(); ++k) {
        // A lookup index beyond the LookupList names no lookup.
        if (list->entries[k].index >= lookupCount) continue;
        LookupEntry entry = list->entries[k];
        entry.offset = lookupList + in.u16(lookupList + 2 + 2 * entry.index);
        list->entries[kept++] = entry;
    }
    list->count = kept;
    return list;
}

void lookupListClose(LookupList* list) {
    using namespace layoutlookups;
    if (!list) return;
    if (list->entries) list->allocator->free(list->allocator, list->entries);
    fontDelete(list->allocator, list);
}

uint32_t lookupListCount(FontStatus* status, const LookupList* list) {
    using namespace layoutlookups;
    if (!list) {
        setFirstError(status, kCountNoList);
        return 0;
    }
    return list->count;
}

int layoutHasScript(FontStatus* status, const SfntFont* font, bool gsub, uint32_t script) {
    using namespace layoutlookups;
    if (failed(status) || !font) return 0;
    FontStream* table = font->stream(gsub ? FontTableSlot::Gsub : FontTableSlot::Gpos);
    if (!table) return 0;
    StreamReader in{table, status};
    uint32_t scriptList = in.u16(4);
    return scriptList && in.ok() && scriptOffset(in, scriptList, script, false) ? 1 : 0;
}

namespace layoutlookups {
namespace {

// Answers `layoutHasLookups` from the face's kept list of the table when that list was
// made for the same script, language and vertical choice and asked for every feature
// asked now: a feature's lookups are in the list exactly when the feature has some. -1
// when the kept list cannot tell.
int keptPlanHasLookups(const SfntFont* font, uint32_t table, uint32_t script, uint32_t language,
                       bool vertical, const uint32_t* features, uint32_t featureCount) {
    const LayoutLookupPlan* plan = font->lookupPlans[table == kTableGsub ? 0 : 1];
    if (!plan || plan->script != script || plan->language != language || plan->vertical != vertical)
        return -1;
    uint64_t asked = 0;
    for (uint32_t k = 0; k < featureCount; ++k) {
        uint32_t r = 0;
        while (r < plan->featureCount && plan->features[r] != features[k]) ++r;
        if (r == plan->featureCount || r >= 64) return -1;
        asked |= uint64_t{1} << r;
    }
    for (uint32_t e = 0; e < plan->count; ++e)
        if (plan->entries[e].feature < 64 && (asked >> plan->entries[e].feature & 1)) return 1;
    return 0;
}

}  // namespace
}  // namespace layoutlookups

int layoutHasLookups(const SfntFont* font, FontStatus* status, uint32_t table, uint32_t script,
                     uint32_t language, const uint32_t* features, uint32_t featureCount) {
    using namespace layoutlookups;
    if (failed(status)) return 0;
    if (!font || (table != kTableGsub && table != kTableGpos) || !features || !featureCount) {
        setFirstError(status, kHasLookupsBadArguments);
        return 0;
    }
    FontStream* stream = font->stream(table == kTableGsub ? FontTableSlot::Gsub : FontTableSlot::Gpos);
    if (!stream) return 0;
    bool vertical = font->loca &&
                    std::find(features, features + featureCount, kVerticalFeature) != features + featureCount;
    const int kept = keptPlanHasLookups(font, table, script, language, vertical, features, featureCount);
    if (kept >= 0) return kept;
    FeatureSet* set = featureSetOpen(font->allocator, status, stream, script, language, vertical, table);
    LookupList* list = lookupListOpen(font->allocator, status, stream, set, features, featureCount);
    int result = list && list->count > 0 && !failed(status) ? 1 : 0;
    lookupListClose(list);
    featureSetClose(set);
    return result;
}

namespace layoutlookups {
namespace {

void freeLookupPlan(LayoutLookupPlan* plan) {
    if (!plan) return;
    FontAllocator* allocator = plan->allocator;
    if (plan->features) allocator->free(allocator, plan->features);
    if (plan->entries) allocator->free(allocator, plan->entries);
    fontDelete(allocator, plan);
}

const LayoutLookupPlan* keptLookupPlan(const SfntFont* font, uint32_t table, uint32_t script,
                                       uint32_t language, bool vertical, const uint32_t* features,
                                       uint32_t featureCount) {
    const LayoutLookupPlan* plan = font->lookupPlans[table == kTableGsub ? 0 : 1];
    if (!plan || plan->script != script || plan->language != language || plan->vertical != vertical ||
        plan->featureCount != featureCount)
        return nullptr;
    for (uint32_t k = 0; k < featureCount; ++k)
        if (plan->features[k] != features[k]) return nullptr;
    return plan;
}

// Keeps a copy of a list made without error in place of the face's last one; a refusal
// of the face's memory only leaves it unkept.
void keepLookupPlan(SfntFont* font, uint32_t table, uint32_t script, uint32_t language, bool vertical,
                    const uint32_t* features, uint32_t featureCount, uint32_t lookupListOffset,
                    const LookupList& list) {
    FontAllocator* allocator = font->allocator;
    auto* plan = fontNew<LayoutLookupPlan>(allocator);
    if (!plan) return;
    plan->allocator = allocator;
    if (featureCount)
        plan->features = static_cast<uint32_t*>(allocator->alloc(allocator, sizeof(uint32_t) * featureCount));
    if (list.count)
        plan->entries =
            static_cast<LookupEntry*>(allocator->alloc(allocator, sizeof(LookupEntry) * list.count));
    if ((featureCount && !plan->features) || (list.count && !plan->entries)) {
        freeLookupPlan(plan);
        return;
    }
    plan->script = script;
    plan->language = language;
    plan->vertical = vertical;
    plan->featureCount = featureCount;
    if (featureCount) std::copy(features, features + featureCount, plan->features);
    plan->lookupListOffset = lookupListOffset;
    plan->count = list.count;
    if (list.count) std::copy(list.entries, list.entries + list.count, plan->entries);
    LayoutLookupPlan*& kept = font->lookupPlans[table == kTableGsub ? 0 : 1];
    freeLookupPlan(kept);
    kept = plan;
}

}  // namespace
}  // namespace layoutlookups

int32_t layoutApply(SfntFont* font, uint32_t table, uint32_t script, uint32_t language,
                    const uint32_t* features, uint32_t featureCount, LayoutGlyphRun* run,
                    int32_t contextStart, int32_t contextEnd, int32_t rangeStart, int32_t rangeEnd,
                    LayoutFilter filter, void* filterObject) {
    using namespace layoutlookups;
    if (!run) return rangeEnd;
    FontStatus* status = run->status();
    if (failed(status)) return rangeEnd;
    FontStream* stream =
        !font ? nullptr : font->stream(table == kTableGsub ? FontTableSlot::Gsub : FontTableSlot::Gpos);
    int32_t length = run->length();
    if (!font || (table != kTableGsub && table != kTableGpos) || !stream || contextStart < 0 ||
        contextStart > rangeStart || rangeStart > rangeEnd || rangeEnd > contextEnd || contextEnd > length) {
        setFirstError(status, kApplyBadArguments);
        return rangeEnd;
    }
    FontAllocator* allocator = run->allocator();
    bool vertical = font->loca && features &&
                    std::find(features, features + featureCount, kVerticalFeature) != features + featureCount;
    // The face's kept list for the same request, else one made now (and kept).
    FeatureSet* set = nullptr;
    LookupList* list = nullptr;
    LookupList keptList;
    uint32_t lookupListOffset = 0;
    if (const LayoutLookupPlan* plan =
            keptLookupPlan(font, table, script, language, vertical, features, featureCount)) {
        keptList.count = plan->count;
        keptList.entries = plan->entries;
        lookupListOffset = plan->lookupListOffset;
    } else {
        set = featureSetOpen(allocator, status, stream, script, language, vertical, table);
        list = lookupListOpen(allocator, status, stream, set, features, featureCount);
        if (!list || failed(status)) {
            if (!list) setFirstError(status, kApplyBadArguments);
            lookupListClose(list);
            featureSetClose(set);
            return rangeEnd;
        }
        lookupListOffset = set->lookupListOffset;
        keepLookupPlan(font, table, script, language, vertical, features, featureCount, lookupListOffset,
                       *list);
        keptList.count = list->count;
        keptList.entries = list->entries;
    }
    const LookupList* lookups = &keptList;
    ApplyShared shared;
    if (table == kTableGsub) shared.builtByFontTool = isBuiltByFontTool(font);
    FontStream* gdef = font->stream(FontTableSlot::Gdef);
    // The first class range and the features of a lookup are wanted only during the call.
    const std::optional<GdefTable> gdefRange = firstClassRange(status, gdef);
    const GdefTable* gdefTable = gdefRange ? &*gdefRange : nullptr;
    uint32_t localFeatures[kStackLookupFeatures];
    uint32_t* groupFeatures = lookups->count <= kStackLookupFeatures ? localFeatures : nullptr;
    if (!groupFeatures) {
        groupFeatures =
            static_cast<uint32_t*>(allocator->alloc(allocator, sizeof(uint32_t) * lookups->count));
        if (!groupFeatures) setFirstError(status, kLookupListNoMemory);
    }
    LookupContext c;
    c.run = run;
    c.filter = filter;
    c.filterObject = filterObject;
    c.table = table;
    c.stream = stream;
    c.status = status;
    c.gdef = gdef;
    c.gdefTable = gdefTable;
    c.classes = gdef ? faceGlyphClasses(font, gdef) : nullptr;
    c.lookups = lookups;
    c.lookupListOffset = lookupListOffset;
    c.contextStart = contextStart;
    c.contextEnd = contextEnd;
    c.rangeStart = rangeStart;
    c.rangeEnd = rangeEnd;
    c.shared = &shared;
    RangeGlyphs rangeGlyphs;
    if (rangeGlyphs.build(run, rangeStart, rangeEnd)) c.rangeGlyphs = &rangeGlyphs;
    StreamReader in{stream, status};
    // The lookups' headers, read from the table's bytes when they are at hand.
    const HeldStream header = heldReads(in);
    for (uint32_t e = 0; e < lookups->count && c.ok() && !run->aborted();) {
        uint32_t offset = lookups->entries[e].offset;
        int32_t groupCount = 0;
        while (e < lookups->count && lookups->entries[e].offset == offset)
            groupFeatures[groupCount++] = lookups->entries[e++].feature;
        c.features = groupFeatures;
        c.featureCount = groupCount;
        uint32_t type = header.u16(offset);
        uint32_t realType = type;
        if ((table == kTableGsub && type == 7) || (table == kTableGpos && type == 9)) {
            if (header.u16(offset + 4)) realType = header.u16(offset + header.u16(offset + 6) + 2);
        }
        if (!in.ok()) break;
        if (table == kTableGpos && realType >= 4 && realType <= 6 && hasNoMarkCandidates(c)) continue;
        c.flag = header.u16(offset + 2);
        uint32_t subtables = header.u16(offset + 4);
        c.markSet = c.flag & 0x10 ? header.u16(offset + 6 + 2 * subtables) : kNoMarkSet;
        if (!in.ok()) break;
        const LookupDigest* digest =
            lookupDigest(font, stream, table, lookupListOffset, lookups->entries[e - 1].index, offset);
        if (digest && c.rangeGlyphs && passedWithoutWalk(c, *digest)) continue;
        std::optional<InPlacePass> inPlace;
        if (digest) inPlace.emplace(c, *digest);
        // The run's length and abort state can change only when the run is asked
        // something, so they are read again only after that.
        bool asked = true;
        int32_t length = 0;
        for (int32_t g = c.rangeStart;;) {
            if (g >= c.rangeEnd) break;
            if (asked) length = run->length();
            if (g >= length || !c.ok() || (asked && run->aborted())) break;
            asked = !run->readsGlyphsInPlace();
            c.glyph = g;
            const uint32_t glyph = run->glyphAt(g);
            Applied done;
            if (c.gdef && (c.flag & 0xFF1E) && skippedGlyph(c, glyph)) {
                // Not tried.
            } else if (digest && !digestMayCover(*digest, glyph)) {
                // No subtable covers the glyph: each would be tried and pass it by. So do
                // the glyphs after it up to the next one the digest admits, when they lie
                // in place and whether the lookup skips them needs no read: their work is
                // spent in one go, as nothing else happens to them.
                uint64_t passed = 1;
                if (!asked) g = inPlace->pass(g, std::min(c.rangeEnd, length), passed);
                if (c.ok())
                    shared.spend(status,
                                 uint32_t(std::min<uint64_t>(passed * digest->subtables, 0xFFFFFFFFu)));
            } else {
                done = digest && digest->resolvedCount ? applyResolvedSubtables(c, *digest, type)
                                                       : applySubtables(c, offset, type);
                asked = true;
            }
            if (!done.applied) {
                ++g;
                continue;
            }
            c.rangeEnd += done.change;
            c.contextEnd += done.change;
            if (done.change > 0 && (failed(status) || failed(run->status()))) break;
            // Every application moves the walk forward, whatever a hostile table reports.
            g = std::max(done.next, g + 1);
        }
    }
    int32_t result = c.rangeEnd;
    if (groupFeatures != localFeatures && groupFeatures) allocator->free(allocator, groupFeatures);
    lookupListClose(list);
    featureSetClose(set);
    return result;
}

void releaseLookupDigests(SfntFont* font) {
    for (LayoutLookupPlan*& plan : font->lookupPlans) {
        layoutlookups::freeLookupPlan(plan);
        plan = nullptr;
    }
    for (LayoutLookupDigests*& digests : font->lookupDigests) {
        if (!digests) continue;
        for (uint32_t k = 0; k < digests->count; ++k) {
            LookupDigest& d = digests->lookups[k];
            if (d.listed) digests->allocator->free(digests->allocator, d.listed);
            for (ResolvedSubtable& r : d.resolved) {
                layoutlookups::freeKeptCoverage(digests->allocator, r.keptCoverage);
                if (!r.pairClasses) continue;
                for (uint8_t* classes : r.pairClasses->classes)
                    if (classes) digests->allocator->free(digests->allocator, classes);
                fontDelete(digests->allocator, r.pairClasses);
            }
        }
        digests->allocator->free(digests->allocator, digests->lookups);
        fontDelete(digests->allocator, digests);
        digests = nullptr;
    }
    if (LayoutGlyphClasses* known = font->glyphClasses) {
        if (known->classes) known->allocator->free(known->allocator, known->classes);
        fontDelete(known->allocator, known);
        font->glyphClasses = nullptr;
    }
}

int32_t ligatureCarets(FontStatus* status, const SfntFont* font, uint32_t glyph, int32_t* carets,
                       int32_t capacity) {
    using namespace layoutlookups;
    if (failed(status) || !font) return -1;
    FontStream* gdef = font->stream(FontTableSlot::Gdef);
    if (!gdef) return 0;
    StreamReader in{gdef, status};
    uint32_t list = in.u16(8);
    if (!in.ok()) return -1;
    if (!list) return 0;
    uint32_t index = coverageIndex(gdef, status, glyph, list + in.u16(list));
    if (!in.ok()) return -1;
    if (index == kNotCovered || index >= in.u16(list + 2)) return in.ok() ? 0 : -1;
    uint32_t ligGlyph = list + in.u16(list + 4 + 2 * index);
    int32_t count = int32_t(in.u16(ligGlyph));
    if (!in.ok()) return -1;
    if (count > capacity || !carets) return count;
    for (int32_t k = 0; k < count; ++k) {
        uint32_t value = ligGlyph + in.u16(ligGlyph + 2 + 2 * uint32_t(k));
        uint32_t format = in.u16(value);
        if (!in.ok()) return -1;
        if (format != 1 && format != 3) {
            setFirstError(status, kCaretUnsupported);
            return 0;
        }
        carets[k] = in.s16(value + 2);
    }
    return in.ok() ? count : -1;
}

}  // namespace coreplayer
