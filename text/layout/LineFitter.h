#pragma once
// The line fitter: measures the clusters of a shaped glyph buffer from a line start,
// keeps a `LineWidthModel` of how far the line may shrink and stretch at each priority,
// chooses where the line ends (the last break opportunity that fits, an emergency break
// inside an atom that alone is wider than the line, or what the justifier's break
// decision prefers) and writes the justification deltas of a justified line into the
// buffer.
//
// Widths are in layout units (1/2048 point). The model's band lists cover priority
// positions: priority p spans positions p * 2048 up to (p + 1) * 2048, so the position
// that `solveWidth` reaches says how much of every band the line uses.

#include <cstdint>

#include "text/layout/GlyphBuffer.h"
#include "text/layout/LineJustifier.h"

namespace coreplayer {

constexpr int32_t kUnlimitedLineWidth = 0x7FFFFFFF;
constexpr int32_t kNoDistributionPriority = 0x7FFFFFFF;

// One stretch or shrink band: `span` priority positions carrying `amount` layout units.
struct WidthBand {
    int32_t span = 0;
    int32_t amount = 0;
    WidthBand* next = nullptr;
};

struct LineWidthModel {
    FontAllocator* allocator = nullptr;
    TextEngineError* error = nullptr;
    int32_t natural = 0;
    WidthBand* stretch = nullptr;
    WidthBand* shrink = nullptr;
    // The lowest distribution priority seen and the summed sizes of its opportunities.
    int32_t lowestDistributionPriority = kNoDistributionPriority;
    int32_t distributionCount = 0;
    // Bands a walk set aside when it started the model again, taken before new ones.
    WidthBand* spare = nullptr;
};

// What `solveWidth` reached: the width, the band position (0 when nothing needed
// adjusting, the end of the last band when the bands did not suffice), whether the line
// shrinks, and the amount per unit of size given to each distribution opportunity.
struct WidthSolution {
    int32_t width = 0;
    int32_t position = 0;
    bool shrinking = false;
    bool evenBandsOnly = false;
    bool reached = true;
    // The band consumed last and how much of it was used.
    int32_t lastBand = -1;
    int32_t lastAmount = 0;
    bool distributionUsed = false;
    int32_t distributionShare = 0;  // per 2048 of size
};

LineWidthModel* createLineWidthModel(FontAllocator* allocator, TextEngineError* error);
LineWidthModel* copyLineWidthModel(const LineWidthModel* model);
bool assignLineWidthModel(LineWidthModel* target, const LineWidthModel* source);
void resetLineWidthModel(LineWidthModel* model);
void destroyLineWidthModel(LineWidthModel* model);
void addNaturalWidth(LineWidthModel* model, int32_t amount);
inline int32_t naturalWidth(const LineWidthModel* model) {
    return model->natural;
}
void addOpportunity(LineWidthModel* model, const JustificationRecord& record, int32_t size);
// Solves the model for `target`; returns the width reached.
int32_t solveWidth(const LineWidthModel* model, int32_t target, WidthSolution* out, bool evenBandsOnly);
bool fitsWidth(const LineWidthModel* model, int32_t target);
// The part of a record's stretch or shrink (at `size`) and of its distribution share that
// a solution gives one opportunity, in layout units (negative when shrinking).
int32_t solvedAdjustment(const WidthSolution& solution, const JustificationRecord& record, int32_t size,
                         int32_t lowestDistributionPriority);

// The host's measuring operation: the advance of the cluster [index, next), null for
// the sum of the elements' natural advances (`naturalAdvance`).
struct LineMeasuring {
    void* context = nullptr;
    int32_t (*clusterAdvance)(void* context, const GlyphBuffer* buffer, int32_t index,
                              int32_t next) = nullptr;
    // Set when `clusterAdvance` answers exactly the sum of the elements' natural advances
    // (nothing else of the call is needed): the fitter then adds them up itself.
    bool sumsNaturalAdvances = false;
};

// The visual neighbours of the cluster at `index` within [start, end): the start of the
// cluster drawn just before it and just after it, -1 for none.
void visualNeighbours(const GlyphBuffer* buffer, int32_t start, int32_t end, int32_t index,
                      int32_t* predecessor, int32_t* successor);

// Alternative forms of the text at a line end (hyphenated ones, for example), offered by
// the caller. A non-zero error cell after any call ends the fitting with that error in
// the buffer.
struct LineEndAlternatives {
    // True while another alternative exists.
    bool (*next)(LineEndAlternatives* self, TextEngineError* error) = nullptr;
    void (*prepare)(LineEndAlternatives* self, TextEngineError* error) = nullptr;
    // A buffer whose [*start, *end) replaces the text from the chosen end to the
    // overflowing opportunity.
    GlyphBuffer* (*replacement)(LineEndAlternatives* self, TextEngineError* error, int32_t* start,
                                int32_t* end) = nullptr;
    void (*releaseReplacement)(LineEndAlternatives* self, GlyphBuffer* replacement) = nullptr;
};

struct LineEndAlternativesProvider {
    void* context = nullptr;
    LineEndAlternatives* (*createIterator)(void* context, TextEngineError* error, uint32_t chosenSource,
                                           uint32_t overflowSource) = nullptr;
    void (*releaseIterator)(void* context, LineEndAlternatives* iterator) = nullptr;
};

struct FittedLine {
    int32_t start = 0;
    int32_t end = 0;
    int32_t naturalWidth = 0;
    int32_t width = 0;
    // The end of the last fitting opportunity, and whether the line ends in an
    // emergency break (no opportunity fitted).
    int32_t lastOpportunity = 0;
    bool emergency = false;
    BreakValue endBreak = kBreakUndecided;
};

// The width models a fitting leaves for the next line of the same buffer, bands and all,
// so that a line asks for memory only where it needs more than the lines before it.
struct LineFitterModels {
    static constexpr int kModels = 5;
    LineWidthModel* models[kModels] = {};
};
void releaseLineFitterModels(LineFitterModels* kept);

// Fits the line starting at `start` of [start, end) into `width`; returns its end. With
// `kept`, the fitting takes its models from there and leaves them there.
int32_t fitLine(GlyphBuffer* buffer, int32_t start, int32_t end, int32_t width, bool takeFirst,
                bool noAlternatives, LineJustifier* justifier, const LineMeasuring* measuring,
                FittedLine* out, const LineEndAlternativesProvider* alternatives = nullptr,
                LineFitterModels* kept = nullptr);

// Places every element of [start, end) across the line: its vertical offset (y
// downwards) puts its own baseline of its dominant kind on the line's baseline of its
// alignment kind (`lineBaselines`: the six positions upwards from the line's origin),
// moved by its baseline shift. A character's own baselines are its face's; one turned
// a quarter has its vertical metric for its top and half of it for its centre; an
// inline graphic's are the edges of its turned box. The elements of a nested run are
// placed against the run's own baselines.
void alignBaselines(GlyphBuffer* buffer, int32_t start, int32_t end, const int32_t lineBaselines[6]);

// The break decisions of the two justifiers (their eleventh operation).
BreakDecision spaceDecideBreak(const LineJustifier* justifier, const LineWidthModel* chosen,
                               int32_t chosenEnd, const LineWidthModel* overflow, int32_t overflowPosition,
                               int32_t width, const GlyphBuffer* buffer);
BreakDecision eastAsianDecideBreak(const LineJustifier* justifier, const LineWidthModel* chosen,
                                   int32_t chosenEnd, const LineWidthModel* overflow,
                                   int32_t overflowPosition, int32_t width, const GlyphBuffer* buffer);

}  // namespace coreplayer
