#pragma once
// Line justifiers: the objects that classify the clusters of a glyph buffer into break
// and justification classes and answer, class by class and pair by pair, how much space
// may be added or removed, what hangs at a line end and whether a break is taken. The
// break preparation and the line fitter never look at characters themselves.
//
// Two variants share one head with a table of operations: the East Asian justifier,
// on the character classes of Japanese line composition, and the space justifier for
// space-separated scripts (French spacing, letter spacing for Thai and Lao).
//
// Amounts are fractions of the font size in layout units (2048 = one em); priority 0
// is used first.

#include <cstdint>

#include "text/layout/TextEngineError.h"

namespace coreplayer {

struct GlyphBuffer;
struct LineJustifier;
struct LineWidthModel;

struct JustificationRecord {
    int32_t shrinkPriority = 0;
    int32_t minimum = 0;
    int32_t optimum = 0;
    int32_t maximum = 0;
    int32_t stretchPriority = 0;
    int32_t distributionPriority = 0;
};

// The break and justification classes the layout stages name.
enum JustifierClass : uint32_t {
    kJustifyClassOther = 0,
    kJustifyClassTab = 1,
    kJustifyClassLineEnd = 2,
    kJustifyClassGraphic = 3,
    kJustifyClassGroup = 4,
    kJustifyClassSpace = 5,
    kJustifyClassFixedSpace = 6,
    kJustifyClassThinSpace = 7,
    kEastAsianClassIdeographicSpace = 24,
    kEastAsianClassDefault = 30,
    kEastAsianClassLatin = 37,
    kEastAsianClassSpace = 38,
};

enum JustifierVariant : uint32_t { kSpaceJustifierVariant = 0, kEastAsianJustifierVariant = 1 };

// Answer of the break decision between the chosen line end and the overflow opportunity.
struct BreakDecision {
    bool keepChosenEnd = true;
    int32_t level = 0;
};

struct LineJustifierOperations {
    // A break class that replaces the Unicode line-break class of a character; null when
    // the justifier has none.
    uint32_t (*breakClassOverride)(const LineJustifier* justifier, uint32_t code);
    // The East Asian width class of a character (format bits 0-1); null in the space
    // variant.
    uint32_t (*widthClass)(const LineJustifier* justifier, uint32_t code, bool rotated);
    void (*assignClasses)(const LineJustifier* justifier, GlyphBuffer* buffer, int32_t start, int32_t end);
    bool (*hangsAtLineEnd)(const LineJustifier* justifier, uint32_t justifyClass);
    const JustificationRecord* (*classRecord)(const LineJustifier* justifier, uint32_t justifyClass);
    const JustificationRecord* (*pairRecord)(const LineJustifier* justifier, uint32_t first, uint32_t second,
                                             bool reversed);
    // True when letter-spacing opportunities need not be counted from the first attempt.
    bool (*skipsLetterSpacing)(const LineJustifier* justifier);
    // Whether a line whose lowest distribution priority is `lowestPriority` is retried
    // with letter-spacing opportunities counted.
    bool (*retriesWithLetterSpacing)(const LineJustifier* justifier, int32_t lowestPriority);
    const JustificationRecord* (*defaultExpansionRecord)(const LineJustifier* justifier);
    bool (*mayAdjustBetween)(const LineJustifier* justifier, uint32_t first, uint32_t second);
    // Chooses between the chosen end and the overflow opportunity of a line (the line
    // fitter's `spaceDecideBreak` and `eastAsianDecideBreak`).
    BreakDecision (*decideBreak)(const LineJustifier* justifier, const LineWidthModel* chosen,
                                 int32_t chosenEnd, const LineWidthModel* overflow, int32_t overflowPosition,
                                 int32_t width, const GlyphBuffer* buffer);
};

struct LineJustifier {
    FontAllocator* allocator = nullptr;
    uint32_t variant = kSpaceJustifierVariant;
    uint32_t lineJustification = 0;
    const LineJustifierOperations* operations = nullptr;
};

struct EastAsianLineJustifier : LineJustifier {
    uint32_t justificationStyle = 0;
    // Host option 1, read at creation: 1 selects the 17-row pair table.
    uint32_t tableSelector = 1;
    uint32_t styleIndex = 0;
    uint32_t hangIdeographicSpace = 1;
};

struct SpaceLineJustifier : LineJustifier {
    bool french = false;
    JustificationRecord fixed{1, 2048, 2048, 2048, 1, 1};
    JustificationRecord space{0, 1536, 2048, 3072, 0, 0};
    JustificationRecord thin{1, 1024, 1024, 1024, 1, 1};
    JustificationRecord letter{2, 0, 0, 0, 2, 2};
    uint32_t hangFixedSpaces = 1;
};

LineJustifier* createEastAsianJustifier(FontAllocator* allocator, TextEngineError* error, const char* locale);
LineJustifier* createSpaceJustifier(FontAllocator* allocator, TextEngineError* error, const char* locale);
void destroyJustifier(LineJustifier* justifier);

void setJustificationStyle(LineJustifier* justifier, uint32_t style);
void setHangIdeographicSpace(LineJustifier* justifier, uint32_t flag);
void setLineJustification(LineJustifier* justifier, uint32_t mode);
uint32_t getLineJustification(const LineJustifier* justifier);
// A script spacing value (a fraction of the font size) in layout units, rounded.
inline int32_t spacingUnits(double value) {
    return static_cast<int32_t>(value * 2048 + 0.5);
}
// Record index 1 is the space record (0 the fixed and 2 the thin one); the amounts are
// in layout units.
void setSpacing(LineJustifier* justifier, uint32_t recordIndex, int32_t minimum, int32_t optimum,
                int32_t maximum);
void setLetterSpacing(LineJustifier* justifier, int32_t minimum, int32_t optimum, int32_t maximum);

// The East Asian class of a code point in the class table (before the cluster rules).
uint32_t eastAsianCharacterClass(uint32_t code, bool rotated);

}  // namespace coreplayer
