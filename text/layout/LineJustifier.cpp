/*
 * Sorts the clusters of a glyph buffer into classes and answers questions about those classes for
 * two kinds of text, space-separated and East Asian. A create function allocates one variant,
 * fills in its settings and attaches a constant table of function pointers, and the casts inside
 * those functions rely on table and object having been paired there. Classes are written into the
 * buffer first; the later questions about hanging, adjustment and spacing records take the class
 * numbers, not characters. The setters change the object in place, and a returned record points
 * either into the object or into a constant table.
 */
#include "text/layout/LineJustifier.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "text/layout/GlyphBuffer.h"
#include "text/layout/LineFitter.h"
#include "text/layout/UnicodeProperties.h"

namespace coreplayer {
namespace {

// Goes into the error code as the place of failure; the module number beside it tells which create
// function was running.
constexpr uint32_t kJustifierSiteCreate = 1;

// U+000B and U+000C are not in this set, so the space variant classes them as other, while the
// East Asian table gives them class 2.
bool isLineEndCharacter(uint32_t c) {
    return c == 0x0A || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Writes only where the break is still undecided, so a decision already stored for the position
// wins. The position may equal the record count, which means the map needs one entry past the last
// record.
void markNoBreak(GlyphBuffer* buffer, int32_t position) {
    ClusterMapEntry& entry = buffer->map[position];
    if (mapBreakValue(entry) == kBreakUndecided)
        entry.flags =
            static_cast<uint16_t>((entry.flags & ~kPositionBreakMask) | kBreakNone << kPositionBreakShift);
}

// Gives all records of the cluster the same class, so a later stage can read the class from any of
// them without finding the cluster start.
void setClusterClass(GlyphBuffer* buffer, int32_t start, int32_t end, uint32_t justifyClass) {
    for (int32_t i = start; i < end; ++i) buffer->records[i].setBreakClass(justifyClass);
}

// ---- Space justifier ----

const SpaceLineJustifier* asSpace(const LineJustifier* justifier) {
    // Unchecked cast: valid because these functions are reached through kSpaceOperations, which
    // createSpaceJustifier alone attaches.
    return static_cast<const SpaceLineJustifier*>(justifier);
}

// Works cluster by cluster, judging a cluster by its first character and its length. With French
// spacing a lone space also looks at its neighbours inside the range: in "a :" it becomes a fixed
// space, in "a !" a thin one, and both lose the break opportunity after them.
void spaceAssignClasses(const LineJustifier* justifier, GlyphBuffer* buffer, int32_t start, int32_t end) {
    bool french = asSpace(justifier)->french;
    end = std::min(end, buffer->count);
    // Past the controls and below U+1680 every character is of class other, alone or not,
    // but U+0085 (a line end) and U+00A0 (a space).
    auto plainOther = [](uint32_t c) { return c > 0x20 && c < 0x1680 && c != 0x85 && c != 0xA0; };
    const ClusterMapEntry* map = buffer->map;
    for (int32_t i = std::max(start, 0); i < end;) {
        // A run of clusters that start with such a character takes the class element by
        // element, without looking for each cluster's end first.
        if (plainOther(buffer->records[i].code)) {
            // An element inside a cluster takes the class whatever its character is; the run stops
            // only at a cluster boundary whose character needs the full test below. Testing the
            // character alone would end the run in the middle of a cluster.
            do {
                buffer->records[i].setBreakClass(kJustifyClassOther);
                ++i;
            } while (i < end && (!(map[i].word & kMapAtomBoundary) || plainOther(buffer->records[i].code)));
            continue;
        }
        int32_t next = nextClusterStart(buffer, i, end);
        uint32_t c = buffer->records[i].code;
        uint32_t cls = kJustifyClassOther;
        // Tabs and line ends are tested before the cluster length, so a cluster that starts with
        // CR and also holds LF is still a line end.
        if (c == 0x09) {
            cls = kJustifyClassTab;
        } else if (isLineEndCharacter(c)) {
            cls = kJustifyClassLineEnd;
        } else if (next - i > 1) {
            // A space that carries further elements, such as a combining mark, is visible text: it
            // must neither stretch as a word space nor hang.
            cls = kJustifyClassOther;
        } else if (c != 0x20) {
            // Below U+00A0 only U+0020 separates.
            cls = c >= 0xA0 && isSpaceSeparator(c) ? kJustifyClassFixedSpace : kJustifyClassOther;
        } else {
            cls = kJustifyClassSpace;
            if (french) {
                // A neighbour outside the range counts as 0, which matches none of the French
                // cases.
                uint32_t before = i > start ? buffer->records[i - 1].code : 0;
                uint32_t after = next < end ? buffer->records[next].code : 0;
                if (before == 0xAB || after == ':' || after == 0xBB) {
                    cls = kJustifyClassFixedSpace;
                    markNoBreak(buffer, next);
                } else if (after == '!' || after == ';' || after == '?') {
                    cls = kJustifyClassThinSpace;
                    markNoBreak(buffer, next);
                }
            }
        }
        setClusterClass(buffer, i, next, cls);
        i = next;
    }
}

// Word spaces and line ends hang in any case, fixed and thin spaces only while hangFixedSpaces is
// nonzero. Tabs and other text keep their place in the line width.
bool spaceHangs(const LineJustifier* justifier, uint32_t cls) {
    if (cls == kJustifyClassLineEnd || cls == kJustifyClassSpace) return true;
    return (cls == kJustifyClassFixedSpace || cls == kJustifyClassThinSpace) &&
           asSpace(justifier)->hangFixedSpaces;
}

// Returns pointers into the justifier itself, so they show later setSpacing calls and end with
// destroyJustifier. Null means that the class has no amounts of its own.
const JustificationRecord* spaceClassRecord(const LineJustifier* justifier, uint32_t cls) {
    const SpaceLineJustifier* space = asSpace(justifier);
    switch (cls) {
        case kJustifyClassSpace:
            return &space->space;
        case kJustifyClassFixedSpace:
            return &space->fixed;
        case kJustifyClassThinSpace:
            return &space->thin;
        default:
            return nullptr;
    }
}

// Not symmetric: a fixed space blocks adjustment after it but not before it. With other = 0 and
// fixed = 6, the pair (0, 6) may be adjusted and (6, 0) may not.
bool spaceMayAdjust(const LineJustifier*, uint32_t first, uint32_t second) {
    return first != kJustifyClassTab && first != kJustifyClassFixedSpace && second != kJustifyClassTab &&
           second != kJustifyClassLineEnd;
}

// One letter record serves all adjustable pairs, so the direction flag is ignored.
const JustificationRecord* spacePairRecord(const LineJustifier* justifier, uint32_t first, uint32_t second,
                                           bool) {
    return spaceMayAdjust(justifier, first, second) ? &asSpace(justifier)->letter : nullptr;
}

// True with the default record, where all amounts are 0. The Thai and Lao maximum set at creation,
// or a nonzero setLetterSpacing, makes it false.
bool spaceSkipsLetterSpacing(const LineJustifier* justifier) {
    const JustificationRecord& letter = asSpace(justifier)->letter;
    return letter.minimum == 0 && letter.optimum == 0 && letter.maximum == 0;
}

// The letter record has distribution priority 2, so a line that found a word space (0) or a fixed
// or thin space (1) is not retried, while a line with nothing below 2 is.
bool spaceRetries(const LineJustifier* justifier, int32_t lowestPriority) {
    return lowestPriority >= asSpace(justifier)->letter.distributionPriority;
}

const JustificationRecord* spaceDefaultExpansion(const LineJustifier* justifier) {
    return &asSpace(justifier)->space;
}

// Filled by position, so the order must follow LineJustifierOperations. The two null slots are the
// break class override and the width class; a caller has to test both before calling.
constexpr LineJustifierOperations kSpaceOperations{
    nullptr,
    nullptr,
    &spaceAssignClasses,
    &spaceHangs,
    &spaceClassRecord,
    &spacePairRecord,
    &spaceSkipsLetterSpacing,
    &spaceRetries,
    &spaceDefaultExpansion,
    &spaceMayAdjust,
    &spaceDecideBreak,
};

// ---- East Asian justifier ----

const EastAsianLineJustifier* asEastAsian(const LineJustifier* justifier) {
    // Unchecked cast, valid for the same reason as asSpace: only createEastAsianJustifier attaches
    // the table that leads here.
    return static_cast<const EastAsianLineJustifier*>(justifier);
}

// Class table: first code point (bits 0-20), available horizontally (bit 21) and
// vertically (bit 22), class (bits 23-30). An entry lasts until the next one.
constexpr uint32_t kH = 1u << 21, kV = 1u << 22, kHV = kH | kV;
// Packs one entry. ea(0x3042, kHV, 28) is 0x3042 | 0x600000 | 0x0E000000 = 0x0E603042.
constexpr uint32_t ea(uint32_t code, uint32_t avail, uint32_t cls) {
    return code | avail | cls << 23;
}
// Must stay sorted by code point and start at 0, because eastAsianCharacterClass searches it by
// bisection and then steps back one entry. Entries marked kH alone, such as the digits from
// U+0030, fall back to the default class in rotated text.
constexpr uint32_t kEastAsianClassTable[] = {
    ea(0x0000, kHV, 37), ea(0x0009, kHV, 1),  ea(0x000A, kHV, 2),  ea(0x000E, kHV, 37),  ea(0x0020, kHV, 38),
    ea(0x0021, kHV, 37), ea(0x0030, kH, 36),  ea(0x003A, kHV, 37), ea(0x0085, kHV, 2),   ea(0x0086, kHV, 37),
    ea(0x00A0, kHV, 38), ea(0x00A1, kHV, 37), ea(0x1100, kHV, 30), ea(0x1200, kHV, 37),  ea(0x2000, kHV, 38),
    ea(0x200B, kHV, 37), ea(0x2010, kHV, 17), ea(0x2011, kHV, 37), ea(0x2018, kHV, 7),   ea(0x2019, kHV, 10),
    ea(0x201A, kHV, 37), ea(0x201C, kHV, 7),  ea(0x201D, kHV, 10), ea(0x201E, kHV, 37),  ea(0x2028, kHV, 2),
    ea(0x202A, kHV, 37), ea(0x202F, kHV, 38), ea(0x2030, kHV, 37), ea(0x205F, kHV, 38),  ea(0x2060, kHV, 37),
    ea(0x2E80, kHV, 30), ea(0x3000, kHV, 24), ea(0x3001, kHV, 11), ea(0x3002, kHV, 13),  ea(0x3003, kHV, 30),
    ea(0x3005, kHV, 25), ea(0x3006, kHV, 30), ea(0x3008, kHV, 7),  ea(0x3009, kHV, 10),  ea(0x300A, kHV, 7),
    ea(0x300B, kHV, 10), ea(0x300C, kHV, 5),  ea(0x300D, kHV, 8),  ea(0x300E, kHV, 5),   ea(0x300F, kHV, 8),
    ea(0x3010, kHV, 7),  ea(0x3011, kHV, 10), ea(0x3012, kHV, 30), ea(0x3014, kHV, 7),   ea(0x3015, kHV, 10),
    ea(0x3016, kHV, 7),  ea(0x3017, kHV, 10), ea(0x3018, kHV, 7),  ea(0x3019, kHV, 10),  ea(0x301A, kHV, 7),
    ea(0x301B, kHV, 10), ea(0x301C, kHV, 17), ea(0x301D, kHV, 7),  ea(0x301E, kHV, 10),  ea(0x3020, kHV, 30),
    ea(0x303B, kHV, 25), ea(0x303C, kHV, 30), ea(0x3041, kHV, 27), ea(0x3042, kHV, 28),  ea(0x3043, kHV, 27),
    ea(0x3044, kHV, 28), ea(0x3045, kHV, 27), ea(0x3046, kHV, 28), ea(0x3047, kHV, 27),  ea(0x3048, kHV, 28),
    ea(0x3049, kHV, 27), ea(0x304A, kHV, 28), ea(0x3063, kHV, 27), ea(0x3064, kHV, 28),  ea(0x3083, kHV, 27),
    ea(0x3084, kHV, 28), ea(0x3085, kHV, 27), ea(0x3086, kHV, 28), ea(0x3087, kHV, 27),  ea(0x3088, kHV, 28),
    ea(0x308E, kHV, 27), ea(0x308F, kHV, 28), ea(0x3095, kHV, 27), ea(0x3097, kHV, 28),  ea(0x309D, kHV, 25),
    ea(0x309F, kHV, 28), ea(0x30A0, kHV, 17), ea(0x30A1, kHV, 27), ea(0x30A2, kHV, 29),  ea(0x30A3, kHV, 27),
    ea(0x30A4, kHV, 29), ea(0x30A5, kHV, 27), ea(0x30A6, kHV, 29), ea(0x30A7, kHV, 27),  ea(0x30A8, kHV, 29),
    ea(0x30A9, kHV, 27), ea(0x30AA, kHV, 29), ea(0x30C3, kHV, 27), ea(0x30C4, kHV, 29),  ea(0x30E3, kHV, 27),
    ea(0x30E4, kHV, 29), ea(0x30E5, kHV, 27), ea(0x30E6, kHV, 29), ea(0x30E7, kHV, 27),  ea(0x30E8, kHV, 29),
    ea(0x30EE, kHV, 27), ea(0x30EF, kHV, 29), ea(0x30F5, kHV, 27), ea(0x30F7, kHV, 29),  ea(0x30FB, kHV, 19),
    ea(0x30FC, kHV, 26), ea(0x30FD, kHV, 25), ea(0x30FF, kHV, 29), ea(0x3100, kHV, 30),  ea(0x31F0, kHV, 27),
    ea(0x3200, kHV, 30), ea(0xA4D0, kHV, 37), ea(0xAC00, kHV, 30), ea(0xD7B0, kHV, 37),  ea(0xF900, kHV, 30),
    ea(0xFB00, kHV, 37), ea(0xFE30, kHV, 30), ea(0xFE70, kHV, 37), ea(0xFF01, kHV, 20),  ea(0xFF02, kHV, 30),
    ea(0xFF08, kHV, 6),  ea(0xFF09, kHV, 9),  ea(0xFF0A, kHV, 30), ea(0xFF0C, kHV, 12),  ea(0xFF0D, kHV, 30),
    ea(0xFF0E, kHV, 14), ea(0xFF0F, kHV, 30), ea(0xFF10, kHV, 31), ea(0xFF1A, kH, 18),   ea(0xFF1B, kHV, 30),
    ea(0xFF1F, kHV, 20), ea(0xFF20, kHV, 30), ea(0xFF3B, kHV, 7),  ea(0xFF3C, kHV, 30),  ea(0xFF3D, kHV, 10),
    ea(0xFF3E, kHV, 30), ea(0xFF5B, kHV, 7),  ea(0xFF5C, kHV, 30), ea(0xFF5D, kHV, 10),  ea(0xFF5E, kHV, 17),
    ea(0xFF5F, kHV, 7),  ea(0xFF60, kHV, 10), ea(0xFF61, kHV, 13), ea(0xFF62, kHV, 5),   ea(0xFF63, kHV, 8),
    ea(0xFF64, kHV, 11), ea(0xFF65, kHV, 19), ea(0xFF66, kHV, 29), ea(0xFF67, kHV, 27),  ea(0xFF70, kHV, 26),
    ea(0xFF71, kHV, 29), ea(0xFFA0, kHV, 30), ea(0xFFF0, kHV, 37), ea(0x20000, kHV, 30), ea(0x40000, kHV, 37),
};

// Pair records selected by the table's four-bit fields.
constexpr JustificationRecord kEastAsianPairRecords[8] = {
    {},
    {0, 0, 0, 2048, 0, 0},
    {0, 0, 0, 1024, 0, 0},
    {0, 256, 512, 1024, 0, 0},
    {1, 0, 512, 512, 1, 1},
    {0, 0, 1024, 1024, 0, 0},
    {2, 0, 1024, 1024, 2, 2},
    {3, 0, 1024, 1024, 3, 3},
};
// Stretches by at most 256 / 2048, an eighth of an em, and has no minimum or optimum amount.
constexpr JustificationRecord kEastAsianDefaultExpansion{-1, 0, 0, 256, 2, 0};

// Folds the 40 classes into the 17 rows of the pair table. Row 0 is empty there, so classes mapped
// to it, tabs and line ends among them, never get a pair record.
constexpr uint8_t kEastAsianRowOfClass[40] = {
    0, 0,  0,  0,  2,  3,  3,  3,  4, 4, 4, 5,  5, 6, 6, 7, 12, 13, 8,  7,
    9, 10, 11, 12, 13, 14, 14, 14, 2, 2, 2, 15, 0, 0, 0, 0, 1,  1,  16, 9,
};

// Each byte holds two selectors into kEastAsianPairRecords. The high four bits answer for (row,
// column) in normal order, the low four for (column, row) when reversed is set. A selector must
// stay below 8, the number of records.
constexpr uint8_t kEastAsianPairTable[17][17] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0x03, 0x07, 0x00, 0x00, 0x00, 0x04, 0x04, 0x30, 0x00, 0x30, 0x10, 0x00, 0x03, 0x03, 0x00},
    {0x00, 0x30, 0x10, 0x07, 0x10, 0x00, 0x00, 0x04, 0x04, 0x00, 0x10, 0x10, 0x10, 0x00, 0x10, 0x10, 0x00},
    {0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x04, 0x04, 0x00, 0x10, 0x10, 0x10, 0x00, 0x00, 0x10, 0x00},
    {0x00, 0x70, 0x70, 0x70, 0x00, 0x00, 0x00, 0x04, 0x04, 0x70, 0x70, 0x70, 0x70, 0x00, 0x70, 0x70, 0x00},
    {0x00, 0x60, 0x60, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x60, 0x60, 0x60, 0x60, 0x00, 0x60, 0x60, 0x00},
    {0x00, 0x50, 0x50, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x50, 0x50, 0x50, 0x50, 0x50, 0x50, 0x50, 0x00},
    {0x00, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x04, 0x04, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x00},
    {0x00, 0x40, 0x40, 0x40, 0x40, 0x00, 0x00, 0x04, 0x04, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x00},
    {0x00, 0x30, 0x10, 0x40, 0x00, 0x00, 0x00, 0x04, 0x04, 0x00, 0x10, 0x10, 0x10, 0x00, 0x00, 0x10, 0x00},
    {0x00, 0x00, 0x10, 0x07, 0x00, 0x00, 0x00, 0x04, 0x04, 0x00, 0x00, 0x10, 0x10, 0x00, 0x10, 0x10, 0x00},
    {0x00, 0x00, 0x10, 0x07, 0x00, 0x00, 0x00, 0x04, 0x04, 0x00, 0x10, 0x10, 0x10, 0x00, 0x10, 0x10, 0x00},
    {0x00, 0x30, 0x10, 0x07, 0x00, 0x00, 0x00, 0x04, 0x04, 0x00, 0x10, 0x10, 0x10, 0x00, 0x10, 0x10, 0x00},
    {0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x04, 0x04, 0x00, 0x10, 0x10, 0x10, 0x00, 0x00, 0x10, 0x00},
    {0x00, 0x30, 0x10, 0x07, 0x00, 0x00, 0x00, 0x04, 0x04, 0x00, 0x10, 0x10, 0x10, 0x00, 0x10, 0x10, 0x00},
    {0x00, 0x20, 0x10, 0x07, 0x00, 0x00, 0x00, 0x04, 0x04, 0x00, 0x10, 0x10, 0x10, 0x00, 0x10, 0x10, 0x00},
    {0x00, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20},
};

// The en dash is settled before the table lookup because its class depends on the host's table
// choice: without table 1 it is class 17, with it Latin (37) upright and ideographic (30) rotated.
uint32_t eastAsianClassOf(const EastAsianLineJustifier* justifier, uint32_t code, bool rotated) {
    if (code == 0x2013) return justifier->tableSelector != 1 ? 17 : rotated ? 30 : 37;
    return eastAsianCharacterClass(code, rotated);
}

// Wide for the ideographic classes, narrow for Latin, digits and spaces, 3 otherwise.
uint32_t eastAsianWidthClass(const LineJustifier* justifier, uint32_t code, bool rotated) {
    // A digit shows the effect of rotation: U+0035 is class 36 and narrow (1) when upright, but
    // falls to class 30 and becomes wide (0) when rotated. Tabs and line ends give 3.
    uint32_t cls = eastAsianClassOf(asEastAsian(justifier), code, rotated);
    if (cls >= 5 && cls <= 31) return 0;
    if (cls >= 36 && cls <= 38) return 1;
    return 3;
}

// Uses the first record of a cluster for both character and rotation; bit 0 of the rotation
// selects the vertical availability in the table.
void eastAsianAssignClasses(const LineJustifier* justifier, GlyphBuffer* buffer, int32_t start, int32_t end) {
    const EastAsianLineJustifier* eastAsian = asEastAsian(justifier);
    end = std::min(end, buffer->count);
    for (int32_t i = std::max(start, 0); i < end;) {
        int32_t next = nextClusterStart(buffer, i, end);
        const GlyphRecord& record = buffer->records[i];
        uint32_t cls = eastAsianClassOf(eastAsian, record.code, record.rotation() & 1);
        // A space with something attached is treated as Latin text, since class 38 would let it
        // hang at the line end.
        if (cls == kEastAsianClassSpace && next - i > 1) cls = kEastAsianClassLatin;
        setClusterClass(buffer, i, next, cls);
        i = next;
    }
}

bool eastAsianHangs(const LineJustifier* justifier, uint32_t cls) {
    if (cls == kJustifyClassLineEnd || cls == kEastAsianClassSpace) return true;
    return cls == kEastAsianClassIdeographicSpace && asEastAsian(justifier)->hangIdeographicSpace;
}

// This variant has no amounts per class; its spacing comes from pairs and from the default
// expansion record.
const JustificationRecord* eastAsianClassRecord(const LineJustifier*, uint32_t) {
    return nullptr;
}

// Unlike the space variant, no kind of space blocks adjustment after it.
bool eastAsianMayAdjust(const LineJustifier*, uint32_t first, uint32_t second) {
    return first != kJustifyClassTab && second != kJustifyClassTab && second != kJustifyClassLineEnd;
}

// Kana before Latin, classes 28 and 37, map to rows 2 and 1. In normal order byte [2][1] = 0x30
// gives selector 3; reversed, byte [1][2] = 0x03 gives 3 as well, a record with an optimum of 512,
// a quarter of an em.
const JustificationRecord* eastAsianPairRecord(const LineJustifier* justifier, uint32_t first,
                                               uint32_t second, bool reversed) {
    if (asEastAsian(justifier)->tableSelector != 1) return nullptr;
    // Guards the row lookup, so a class of 40 or more has no record instead of reading past the
    // array.
    if (first >= std::size(kEastAsianRowOfClass) || second >= std::size(kEastAsianRowOfClass)) return nullptr;
    uint32_t a = kEastAsianRowOfClass[first], b = kEastAsianRowOfClass[second];
    uint32_t selector = reversed ? kEastAsianPairTable[b][a] & 0xF : kEastAsianPairTable[a][b] >> 4;
    // Selector 0 becomes null, so callers see "no record" and not a record full of zeros.
    return selector ? &kEastAsianPairRecords[selector] : nullptr;
}

// Letter-spacing opportunities therefore count from the first attempt in this variant.
bool eastAsianSkipsLetterSpacing(const LineJustifier*) {
    return false;
}

bool eastAsianRetries(const LineJustifier*, int32_t) {
    return true;
}

const JustificationRecord* eastAsianDefaultExpansion(const LineJustifier*) {
    return &kEastAsianDefaultExpansion;
}

// Filled by position like kSpaceOperations, but with a width class function in the second slot.
constexpr LineJustifierOperations kEastAsianOperations{
    nullptr,
    &eastAsianWidthClass,
    &eastAsianAssignClasses,
    &eastAsianHangs,
    &eastAsianClassRecord,
    &eastAsianPairRecord,
    &eastAsianSkipsLetterSpacing,
    &eastAsianRetries,
    &eastAsianDefaultExpansion,
    &eastAsianMayAdjust,
    &eastAsianDecideBreak,
};

// Builds the object in a block from the allocator and stores that allocator for destroyJustifier.
// A null allocator is reported as out of memory too. The operations pointer is still null on
// return, so the create function must set it before the object is used.
template <typename T>
T* makeJustifier(FontAllocator* allocator, TextEngineError* error, uint32_t module) {
    void* block = allocator ? allocator->alloc(allocator, sizeof(T)) : nullptr;
    if (!block) {
        setFirstError(error, fontErrorCode(kJustifierSiteCreate, module, kTextEngineNoMemory));
        return nullptr;
    }
    T* justifier = new (block) T{};
    justifier->allocator = allocator;
    return justifier;
}

// Compares the whole string: "fr" matches and "fr-CA" does not. A null locale matches nothing.
bool localeIs(const char* locale, const char* tag) {
    return locale && std::strcmp(locale, tag) == 0;
}

}  // namespace

uint32_t eastAsianCharacterClass(uint32_t code, bool rotated) {
    // Finds the first entry that starts after the code and takes the one before it. For U+3050 the
    // search stops at U+3063, so the entry at U+304A applies and gives class 28.
    const uint32_t* it =
        std::upper_bound(std::begin(kEastAsianClassTable), std::end(kEastAsianClassTable), code,
                         [](uint32_t c, uint32_t entry) { return c < (entry & 0x1FFFFF); });
    uint32_t entry = it[-1];  // the first entry starts at 0
    return entry & (rotated ? kV : kH) ? entry >> 23 & 0xFF : kEastAsianClassDefault;
}

LineJustifier* createEastAsianJustifier(FontAllocator* allocator, TextEngineError* error, const char*) {
    auto* justifier = makeJustifier<EastAsianLineJustifier>(allocator, error, kTextModuleEastAsianJustifier);
    if (!justifier) return nullptr;
    justifier->variant = kEastAsianJustifierVariant;
    justifier->operations = &kEastAsianOperations;
    // Replaces the member's default of 1. The allocator cannot be null here, since makeJustifier
    // would have failed.
    justifier->tableSelector = allocator->option(allocator, 1);
    return justifier;
}

LineJustifier* createSpaceJustifier(FontAllocator* allocator, TextEngineError* error, const char* locale) {
    auto* justifier = makeJustifier<SpaceLineJustifier>(allocator, error, kTextModuleSpaceJustifier);
    if (!justifier) return nullptr;
    justifier->variant = kSpaceJustifierVariant;
    justifier->operations = &kSpaceOperations;
    justifier->french = localeIs(locale, "fr");
    // Lets letter spacing grow to one em while minimum and optimum stay 0, which also turns on the
    // counting of letter-spacing opportunities from the first attempt.
    if (localeIs(locale, "th") || localeIs(locale, "lo")) justifier->letter.maximum = 2048;
    return justifier;
}

// Takes null. The objects hold plain values only, so the block is returned without a destructor
// call.
void destroyJustifier(LineJustifier* justifier) {
    if (!justifier) return;
    FontAllocator* allocator = justifier->allocator;
    allocator->free(allocator, justifier);
}

// Does nothing on a space justifier, which has no such field; the variant test is what makes the
// cast valid.
void setJustificationStyle(LineJustifier* justifier, uint32_t style) {
    if (justifier->variant == kEastAsianJustifierVariant)
        static_cast<EastAsianLineJustifier*>(justifier)->justificationStyle = style;
}

void setHangIdeographicSpace(LineJustifier* justifier, uint32_t flag) {
    if (justifier->variant == kEastAsianJustifierVariant)
        static_cast<EastAsianLineJustifier*>(justifier)->hangIdeographicSpace = flag;
}

// Needs no variant test because the field sits in the shared head.
void setLineJustification(LineJustifier* justifier, uint32_t mode) {
    justifier->lineJustification = mode;
}

uint32_t getLineJustification(const LineJustifier* justifier) {
    return justifier->lineJustification;
}

void setSpacing(LineJustifier* justifier, uint32_t recordIndex, int32_t minimum, int32_t optimum,
                int32_t maximum) {
    if (justifier->variant != kSpaceJustifierVariant) return;
    auto* space = static_cast<SpaceLineJustifier*>(justifier);
    JustificationRecord* records[] = {&space->fixed, &space->space, &space->thin};
    if (recordIndex >= std::size(records)) return;
    // Word spaces get priority 0 and are used before fixed and thin ones at 1. The whole record is
    // replaced, so index 2 with 512, 1024, 1024 gives {1, 512, 1024, 1024, 1, 1}.
    int32_t priority = recordIndex == 1 ? 0 : 1;
    *records[recordIndex] = {priority, minimum, optimum, maximum, priority, priority};
}

// Priority 2 keeps letter spacing behind all three kinds of space. The call also replaces the
// larger maximum that Thai and Lao receive at creation.
void setLetterSpacing(LineJustifier* justifier, int32_t minimum, int32_t optimum, int32_t maximum) {
    if (justifier->variant != kSpaceJustifierVariant) return;
    static_cast<SpaceLineJustifier*>(justifier)->letter = {2, minimum, optimum, maximum, 2, 2};
}

}  // namespace coreplayer
