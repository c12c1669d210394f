#include "text/layout/LineFitter.h"

#include <algorithm>
#include <initializer_list>
#include <new>

#include "text/layout/fonts/FixedPoint.h"
#include "text/layout/fonts/SfntFont.h"

namespace coreplayer {
namespace {

constexpr int32_t kBandSpan = 2048;
constexpr int32_t kHighestBandPriority = 0xFFFF;
constexpr uint32_t kFitterSiteModel = 1;
constexpr uint32_t kFitterSiteBand = 2;

void fitterNoMemory(TextEngineError* error, uint32_t site) {
    if (error) setFirstError(error, fontErrorCode(site, kTextModuleLineFitting, kTextEngineNoMemory));
}

void freeBands(FontAllocator* allocator, WidthBand* band) {
    while (band) {
        WidthBand* next = band->next;
        allocator->free(allocator, band);
        band = next;
    }
}

WidthBand* newBand(LineWidthModel* model, int32_t span, int32_t amount) {
    if (WidthBand* band = model->spare) {
        model->spare = band->next;
        *band = WidthBand{span, amount, nullptr};
        return band;
    }
    void* block = model->allocator->alloc(model->allocator, sizeof(WidthBand));
    if (!block) {
        fitterNoMemory(model->error, kFitterSiteBand);
        return nullptr;
    }
    return new (block) WidthBand{span, amount, nullptr};
}

// Splits the band covering `position` so that a band starts there, extending the list
// with an empty band when it ends before. `*at` receives the link that points at the
// band starting at `position`.
bool splitAt(LineWidthModel* model, WidthBand** head, int32_t position, WidthBand*** at) {
    WidthBand** link = head;
    int32_t bandStart = 0;
    while (*link && bandStart + (*link)->span <= position) {
        bandStart += (*link)->span;
        link = &(*link)->next;
    }
    if (!*link) {
        if (bandStart < position) {
            WidthBand* gap = newBand(model, position - bandStart, 0);
            if (!gap) return false;
            *link = gap;
            link = &gap->next;
        }
        *at = link;
        return true;
    }
    if (bandStart < position) {
        WidthBand* band = *link;
        int32_t firstSpan = position - bandStart;
        int32_t firstAmount = fixMulDiv(band->amount, firstSpan, band->span);
        WidthBand* rest = newBand(model, band->span - firstSpan, band->amount - firstAmount);
        if (!rest) return false;
        rest->next = band->next;
        band->next = rest;
        band->span = firstSpan;
        band->amount = firstAmount;
        link = &band->next;
    }
    *at = link;
    return true;
}

// Adds `amount` over the positions [start, start + 2048), shared between the bands it
// covers in proportion to their spans, splitting bands where they cross its ends.
void addSplittingBands(LineWidthModel* model, WidthBand** head, int32_t start, int32_t amount) {
    const int32_t end = start + kBandSpan;
    WidthBand** first = nullptr;
    WidthBand** last = nullptr;
    // Split at the end first so that the link found at the start stays valid.
    if (!splitAt(model, head, end, &last) || !splitAt(model, head, start, &first)) return;
    if (!*first || *first == *last) {
        WidthBand* band = newBand(model, kBandSpan, amount);
        if (!band) return;
        band->next = *first;
        *first = band;
        return;
    }
    int32_t given = 0;
    for (WidthBand* band = *first; band && band != *last; band = band->next) {
        int32_t share = band->next == *last ? amount - given : fixMulDiv(amount, band->span, kBandSpan);
        band->amount += share;
        given += share;
    }
}

// Adds `amount` over the positions of priority `priority`, shared between the bands it
// covers in proportion to their spans.
inline void addToBands(LineWidthModel* model, WidthBand** head, int32_t priority, int32_t amount) {
    // Priorities are small; one past what positions can express is ignored.
    if (amount == 0 || priority < 0 || priority > kHighestBandPriority) return;
    const int32_t start = priority * kBandSpan;
    // Most opportunities add to a band that already spans exactly this priority: it takes
    // the whole amount, as sharing would give it, without splitting.
    int32_t bandStart = 0;
    WidthBand* covering = *head;
    while (covering && bandStart + covering->span <= start) {
        bandStart += covering->span;
        covering = covering->next;
    }
    if (covering && bandStart == start && covering->span == kBandSpan) {
        covering->amount += amount;
        return;
    }
    // The first amount of priority 0 makes the list's one band, as splitting would.
    if (!*head && start == 0) {
        *head = newBand(model, kBandSpan, amount);
        return;
    }
    addSplittingBands(model, head, start, amount);
}

bool skippedBand(int32_t priority, bool evenBandsOnly) {
    return evenBandsOnly && (priority & 1);
}

}  // namespace

LineWidthModel* createLineWidthModel(FontAllocator* allocator, TextEngineError* error) {
    void* block = allocator ? allocator->alloc(allocator, sizeof(LineWidthModel)) : nullptr;
    if (!block) {
        fitterNoMemory(error, kFitterSiteModel);
        return nullptr;
    }
    auto* model = new (block) LineWidthModel{};
    model->allocator = allocator;
    model->error = error;
    return model;
}

namespace {

// How many more bands `source` has than `target`.
inline int32_t bandsLacking(const WidthBand* source, const WidthBand* target) {
    int32_t n = 0;
    for (; source; source = source->next) {
        if (target)
            target = target->next;
        else
            ++n;
    }
    return n;
}

// Makes `*target` a copy of `source`, keeping the target's own bands and asking only for
// those it lacks; `spare` holds at least that many. Surplus bands are freed, or with
// `keptSurplus` set aside there.
inline void copyBandsInto(FontAllocator* allocator, WidthBand** target, const WidthBand* source,
                          WidthBand** spare, WidthBand** keptSurplus) {
    WidthBand** link = target;
    for (; source; source = source->next) {
        if (!*link) {
            WidthBand* band = *spare;
            *spare = band->next;
            band->next = nullptr;
            *link = band;
        }
        (*link)->span = source->span;
        (*link)->amount = source->amount;
        link = &(*link)->next;
    }
    if (!*link) return;
    if (keptSurplus) {
        WidthBand* last = *link;
        while (last->next) last = last->next;
        last->next = *keptSurplus;
        *keptSurplus = *link;
    } else {
        freeBands(allocator, *link);
    }
    *link = nullptr;
}

inline bool sameBandCount(const WidthBand* a, const WidthBand* b) {
    for (; a && b; a = a->next, b = b->next) {
    }
    return a == b;
}

// Copies the spans and amounts of `source` into a list of as many bands.
inline void copyBandValues(WidthBand* target, const WidthBand* source) {
    for (; source; source = source->next, target = target->next) {
        target->span = source->span;
        target->amount = source->amount;
    }
}

// A walk keeps its positions again and again from a model whose lists have the kept
// ones' lengths: their bands take the values in place. False, with the target as it was,
// for lists of other lengths.
[[gnu::always_inline]] inline bool assignInPlace(LineWidthModel* target, const LineWidthModel* source) {
    if (!sameBandCount(target->stretch, source->stretch) || !sameBandCount(target->shrink, source->shrink))
        return false;
    copyBandValues(target->stretch, source->stretch);
    copyBandValues(target->shrink, source->shrink);
    target->natural = source->natural;
    target->lowestDistributionPriority = source->lowestDistributionPriority;
    target->distributionCount = source->distributionCount;
    return true;
}

// `assignLineWidthModel`; with `keepSurplus` the bands the target no longer needs wait in
// its spare list for its next ones.
bool assignModel(LineWidthModel* target, const LineWidthModel* source, bool keepSurplus) {
    if (target == source || assignInPlace(target, source)) return true;
    const int32_t missing =
        bandsLacking(source->stretch, target->stretch) + bandsLacking(source->shrink, target->shrink);
    WidthBand* spare = nullptr;
    for (int32_t k = 0; k < missing; ++k) {
        WidthBand* band = newBand(target, 0, 0);
        if (!band) {
            freeBands(target->allocator, spare);
            return false;
        }
        band->next = spare;
        spare = band;
    }
    WidthBand** surplus = keepSurplus ? &target->spare : nullptr;
    copyBandsInto(target->allocator, &target->stretch, source->stretch, &spare, surplus);
    copyBandsInto(target->allocator, &target->shrink, source->shrink, &spare, surplus);
    target->natural = source->natural;
    target->lowestDistributionPriority = source->lowestDistributionPriority;
    target->distributionCount = source->distributionCount;
    return true;
}

}  // namespace

// A kept position is reassigned at every break opportunity: its bands are reused, and
// the bands it lacks are all obtained before anything changes, so a refusal leaves the
// target as it was.
bool assignLineWidthModel(LineWidthModel* target, const LineWidthModel* source) {
    return assignModel(target, source, false);
}

LineWidthModel* copyLineWidthModel(const LineWidthModel* model) {
    LineWidthModel* copy = createLineWidthModel(model->allocator, model->error);
    if (copy && !assignLineWidthModel(copy, model)) {
        destroyLineWidthModel(copy);
        return nullptr;
    }
    return copy;
}

void resetLineWidthModel(LineWidthModel* model) {
    freeBands(model->allocator, model->stretch);
    freeBands(model->allocator, model->shrink);
    freeBands(model->allocator, model->spare);
    model->stretch = model->shrink = model->spare = nullptr;
    model->natural = 0;
    model->lowestDistributionPriority = kNoDistributionPriority;
    model->distributionCount = 0;
}

void destroyLineWidthModel(LineWidthModel* model) {
    if (!model) return;
    resetLineWidthModel(model);
    model->allocator->free(model->allocator, model);
}

void addNaturalWidth(LineWidthModel* model, int32_t amount) {
    model->natural = addSaturated(model->natural, amount);
}

void addOpportunity(LineWidthModel* model, const JustificationRecord& record, int32_t size) {
    addNaturalWidth(model, mul2048(size, record.optimum));
    if (record.distributionPriority < model->lowestDistributionPriority) {
        model->lowestDistributionPriority = record.distributionPriority;
        model->distributionCount = size;
    } else if (record.distributionPriority == model->lowestDistributionPriority) {
        model->distributionCount = addSaturated(model->distributionCount, size);
    }
    addToBands(model, &model->stretch, record.stretchPriority,
               mul2048(size, record.maximum - record.optimum));
    addToBands(model, &model->shrink, record.shrinkPriority, mul2048(size, record.optimum - record.minimum));
}

int32_t solveWidth(const LineWidthModel* model, int32_t target, WidthSolution* out, bool evenBandsOnly) {
    WidthSolution s;
    s.evenBandsOnly = evenBandsOnly;
    s.shrinking = target < model->natural;
    int64_t rest = s.shrinking ? int64_t{model->natural} - target : int64_t{target} - model->natural;
    int64_t used = 0;
    int32_t bandStart = 0;
    for (const WidthBand* band = s.shrinking ? model->shrink : model->stretch; band && rest > 0;
         band = band->next) {
        int32_t priority = bandStart / kBandSpan;
        if (band->amount > 0 && !skippedBand(priority, evenBandsOnly)) {
            s.lastBand = priority;
            if (band->amount >= rest) {
                s.position = bandStart + fixMulDiv(band->span, static_cast<int32_t>(rest), band->amount);
                s.lastAmount = static_cast<int32_t>(rest);
                used += rest;
                rest = 0;
                break;
            }
            rest -= band->amount;
            used += band->amount;
            s.lastAmount = band->amount;
        }
        bandStart += band->span;
        s.position = bandStart;
    }
    if (rest > 0 && !s.shrinking && model->distributionCount > 0) {
        s.distributionUsed = true;
        s.distributionShare =
            div2048(static_cast<int32_t>(std::min<int64_t>(rest, INT32_MAX)), model->distributionCount);
        used += rest;
        rest = 0;
    }
    s.reached = rest == 0;
    int64_t width = s.shrinking ? int64_t{model->natural} - used : int64_t{model->natural} + used;
    s.width = static_cast<int32_t>(std::clamp<int64_t>(width, INT32_MIN, INT32_MAX));
    if (out) *out = s;
    return s.width;
}

bool fitsWidth(const LineWidthModel* model, int32_t target) {
    return solveWidth(model, target, nullptr, false) <= target;
}

int32_t solvedAdjustment(const WidthSolution& solution, const JustificationRecord& record, int32_t size,
                         int32_t lowestDistributionPriority) {
    // A line that needed no adjustment gives no band any of it.
    if (solution.position == 0 && !solution.distributionUsed) return 0;
    int32_t priority = solution.shrinking ? record.shrinkPriority : record.stretchPriority;
    int32_t amount = solution.shrinking ? mul2048(size, record.optimum - record.minimum)
                                        : mul2048(size, record.maximum - record.optimum);
    int32_t fraction = 0;
    if (priority >= 0 && priority <= kHighestBandPriority && !skippedBand(priority, solution.evenBandsOnly)) {
        int32_t bandStart = priority * kBandSpan;
        fraction = std::clamp(solution.position - bandStart, 0, kBandSpan);
    }
    int32_t adjustment = fixMulDiv(amount, fraction, kBandSpan);
    if (solution.shrinking) return -adjustment;
    if (solution.distributionUsed && record.distributionPriority == lowestDistributionPriority)
        adjustment = addSaturated(adjustment, mul2048(solution.distributionShare, size));
    return adjustment;
}

namespace {

bool evenBandsOption(const LineJustifier* justifier) {
    FontAllocator* allocator = justifier->allocator;
    return allocator && allocator->option && allocator->option(allocator, 0) == 1;
}

// How well a model reaches a width: the band reached (0 when nothing is needed, the
// band index plus 1 when a band absorbs it, 0x7FFFFFFF when the bands cannot reach it
// and only the last resort of sharing the rest over the opportunities would) and the
// amount used in it.
struct BandRating {
    int32_t band = 0;
    int32_t amount = 0;
};

BandRating rateModel(const LineWidthModel* model, int32_t width, bool evenBandsOnly) {
    WidthSolution s;
    solveWidth(model, width, &s, evenBandsOnly);
    // Unreachable: worse than any amount, so an overflowing line that cannot shrink
    // into the width is never taken.
    if (!s.reached) return {0x7FFFFFFF, 0x7FFFFFFF};
    if (s.distributionUsed) return {0x7FFFFFFF, s.distributionShare};
    if (s.lastBand < 0) return {0, 0};
    return {s.lastBand + 1, s.lastAmount};
}

BreakDecision decideByBands(const LineJustifier* justifier, const LineWidthModel* chosen,
                            const LineWidthModel* overflow, int32_t width) {
    bool even = evenBandsOption(justifier);
    BandRating kept = rateModel(chosen, width, even);
    BandRating other = rateModel(overflow, width, even);
    bool takeOverflow = other.band < kept.band || (other.band == kept.band && other.amount < kept.amount);
    return {!takeOverflow, takeOverflow ? other.band : kept.band};
}

uint32_t classAt(const GlyphBuffer* buffer, int32_t index) {
    return index >= 0 && index < buffer->count ? buffer->records[index].breakClass() : kJustifyClassOther;
}

// A measuring call that only sums the elements' natural advances is answered here.
bool sumsAdvances(const LineMeasuring* measuring) {
    return measuring && measuring->clusterAdvance && measuring->sumsNaturalAdvances;
}

inline int32_t summedAdvance(const GlyphBuffer* buffer, int32_t index, int32_t next) {
    int32_t advance = 0;
    for (int32_t i = index; i < next; ++i) advance += naturalAdvance(buffer, i);
    return advance;
}

int32_t clusterAdvance(const GlyphBuffer* buffer, const LineMeasuring* measuring, int32_t index,
                       int32_t next) {
    if (sumsAdvances(measuring)) return summedAdvance(buffer, index, next);
    if (measuring && measuring->clusterAdvance)
        return measuring->clusterAdvance(measuring->context, buffer, index, next);
    // The natural advance: a justification delta of an earlier fitting does not count.
    int32_t advance = 0;
    for (int32_t i = index; i < next; ++i) advance = addSaturated(advance, naturalAdvance(buffer, i));
    return advance;
}

// A break position kept during the walk: its model copy and where the hanging tail of
// the line (clusters that hang past the line end) starts and how wide it is.
struct KeptPosition {
    int32_t position = -1;
    LineWidthModel* model = nullptr;
    int32_t hangStart = -1;
    int32_t hangWidth = 0;
    BreakValue breakValue = kBreakUndecided;
    // The walk's model this was last copied from (null for none or another model) and
    // that model's count of changes beyond its natural width at the time.
    const LineWidthModel* copiedFrom = nullptr;
    uint32_t copiedChanges = 0;
};

// `changes` counts what changed in the walk's model `model` other than its natural width
// since the walk began; `walkModel` is false when `model` is another one. A position
// kept again from the same model with no such change takes only the natural width.
[[gnu::always_inline]] inline bool keep(KeptPosition* kept, int32_t position, const LineWidthModel* model,
                                        bool walkModel, uint32_t changes, int32_t hangStart,
                                        int32_t hangWidth, BreakValue breakValue) {
    if (kept->model && walkModel && kept->copiedFrom == model && kept->copiedChanges == changes) {
        kept->model->natural = model->natural;
    } else if (!kept->model) {
        kept->model = copyLineWidthModel(model);
        if (!kept->model) return false;
    } else if (!assignInPlace(kept->model, model) && !assignModel(kept->model, model, true)) {
        kept->copiedFrom = nullptr;
        return false;
    }
    kept->copiedFrom = walkModel ? model : nullptr;
    kept->copiedChanges = changes;
    kept->position = position;
    kept->hangStart = hangStart;
    kept->hangWidth = hangWidth;
    kept->breakValue = breakValue;
    return true;
}

int32_t lineNatural(const KeptPosition& kept) {
    return naturalWidth(kept.model);
}

// The spacing between two adjacent clusters: the justifier's pair record at the font
// size of the left one, and the tracking of both elements.
const JustificationRecord* pairBetween(const LineJustifier* justifier, const GlyphBuffer* buffer,
                                       int32_t left, int32_t right) {
    const LineJustifierOperations* ops = justifier->operations;
    if (!ops->pairRecord) return nullptr;
    return ops->pairRecord(justifier, buffer->records[left].breakClass(), buffer->records[right].breakClass(),
                           false);
}

int32_t trackedSpacing(const GlyphRecord& a, const GlyphRecord& b) {
    return addSaturated(mul2048(a.fontSize, a.extension->trackingRight),
                        mul2048(b.fontSize, b.extension->trackingLeft));
}
// Most text has no tracking, and no tracking adds nothing at any size; a buffer none of
// whose elements ever got a tracking value says so in its flag.
inline int32_t trackingBetween(const GlyphBuffer* buffer, int32_t leftLast, int32_t right) {
    if (!buffer->trackingUsed) return 0;
    const GlyphRecord& a = buffer->records[leftLast];
    const GlyphRecord& b = buffer->records[right];
    if ((a.extension->trackingRight | b.extension->trackingLeft) == 0) return 0;
    return trackedSpacing(a, b);
}

void setLineEndMark(ClusterMapEntry& entry, bool on) {
    entry.flags =
        static_cast<uint16_t>(on ? entry.flags | kPositionLineEnd : entry.flags & ~kPositionLineEnd);
}

// What the justifier answers for each justification class (whether it hangs at a line
// end, its record), asked once per class for a fitting: the answers depend only on the
// justifier's settings, which do not change while a line is fitted.
class ClassAnswers {
public:
    explicit ClassAnswers(const LineJustifier* justifier)
        : m_justifier(justifier), m_ops(justifier ? justifier->operations : nullptr) {}
    // Read only once its class is known. A tab's record is not one for the model.
    struct Answer {
        bool hangs;
        const JustificationRecord* record;
    };
    const JustificationRecord* record(uint32_t cls) { return answer(cls).record; }
    const Answer& answer(uint32_t cls) {
        // Neighbouring clusters mostly share their class, or take turns with one other
        // (words and the spaces between them).
        if (cls == m_lastClass) return *m_last;
        if (cls == m_otherClass) {
            std::swap(m_lastClass, m_otherClass);
            std::swap(m_last, m_other);
            return *m_last;
        }
        Answer& a = m_answers[cls];
        const uint64_t bit = uint64_t{1} << (cls & 63);
        if (!(m_known[cls >> 6] & bit)) {
            m_known[cls >> 6] |= bit;
            a.hangs = m_ops && m_ops->hangsAtLineEnd && m_ops->hangsAtLineEnd(m_justifier, cls);
            a.record = m_ops && m_ops->classRecord ? m_ops->classRecord(m_justifier, cls) : nullptr;
        }
        m_otherClass = m_lastClass;
        m_other = m_last;
        m_lastClass = cls;
        m_last = &a;
        return a;
    }

private:
    static constexpr uint32_t kClasses = (kFlagClassMask >> kFlagClassShift) + 1;
    static_assert(kClasses <= 128);
    const LineJustifier* m_justifier;
    const LineJustifierOperations* m_ops;
    uint64_t m_known[2] = {0, 0};
    uint32_t m_lastClass = kClasses;
    uint32_t m_otherClass = kClasses;
    const Answer* m_last = nullptr;
    const Answer* m_other = nullptr;
    Answer m_answers[kClasses];
};

// Adds the cluster at `i` (after the cluster at `previous`, -1 at the line start) to the
// model: the spacing with the previous cluster, then its own record (null for none, and
// for a tab) or advance.
inline void addCluster(GlyphBuffer* buffer, const LineJustifier* justifier, bool letterSpacing,
                       LineWidthModel* model, uint32_t& changes, int32_t previous, int32_t i, int32_t advance,
                       const JustificationRecord* record) {
    if (previous >= 0) {
        if (int32_t tracking = trackingBetween(buffer, i - 1, i)) addNaturalWidth(model, tracking);
        const JustificationRecord* pair =
            letterSpacing ? pairBetween(justifier, buffer, previous, i) : nullptr;
        if (pair) {
            addOpportunity(model, *pair, buffer->records[previous].fontSize);
            ++changes;
        }
    }
    if (record) {
        addOpportunity(model, *record, advance);
        ++changes;
    } else
        addNaturalWidth(model, advance);
}

// The clusters that would hang at a line end are added to the model only when a cluster
// that does not hang follows them, so that until then the model stays the line's as it
// ends before them. Their advances wait here; a longer run of them than this holds is
// added at once, from a copy of the model taken before it.
constexpr int32_t kWaitingHangs = 16;

// Written before it is read: a walk's list is left unfilled.
struct WaitingHang {
    int32_t index;
    int32_t advance;
    const JustificationRecord* record;
};

// `nextClusterStart`, with the sum of the cluster's natural advances in `*advance`, found in the
// same pass.
inline int32_t summedClusterEnd(const GlyphBuffer* buffer, int32_t index, int32_t end, int32_t* advance) {
    const ClusterMapEntry* map = buffer->map;
    int32_t sum = naturalAdvance(buffer, index);
    int32_t i = index + 1;
    for (; i < end && !(map[i].word & kMapAtomBoundary); ++i) sum += naturalAdvance(buffer, i);
    *advance = sum;
    return i < end ? i : end;
}

// The clusters a walk measured one at a time (all but those of the summed runs), in text
// order, with their ends, advances and records (null for none and for a tab), so that
// the justification pass need not find and measure them again. `complete` is false once
// more came than the list holds.
struct MeasuredClusters {
    static constexpr int32_t kCapacity = 128;
    struct Cluster {
        int32_t index;
        int32_t next;
        int32_t advance;
        const JustificationRecord* record;
    };
    int32_t count = 0;
    bool complete = true;
    Cluster clusters[kCapacity];

    void add(int32_t index, int32_t next, int32_t advance, const JustificationRecord* record) {
        if (count < kCapacity)
            clusters[count++] = {index, next, advance, record};
        else
            complete = false;
    }
};

// One measuring walk from `start`: keeps the emergency fallback, the last fitting
// opportunity and the overflowing one, and stops after the first opportunity past
// `stopAfter`. `*beforeHang` is made when a run of hanging clusters outgrows the waiting
// list. `classes` holds the justifier's answers; `measured`, when given, receives the
// clusters measured one at a time. False when memory was refused.
bool walkLine(GlyphBuffer* buffer, int32_t start, int32_t end, int32_t width, bool takeFirst,
              const LineJustifier* justifier, const LineMeasuring* measuring, bool letterSpacing,
              int32_t stopAfter, LineWidthModel** walkModel, LineWidthModel** beforeHang,
              KeptPosition& fallback, KeptPosition& fitting, KeptPosition& overflow, ClassAnswers& classes,
              MeasuredClusters* measured = nullptr) {
    if (measured) {
        measured->count = 0;
        measured->complete = true;
    }
    end = std::min(end, buffer->count);
    if (!*walkModel) *walkModel = createLineWidthModel(buffer->allocator, &buffer->error);
    LineWidthModel* model = *walkModel;
    if (!model) return false;
    // The model starts empty; its bands wait to be taken again.
    for (WidthBand** list : {&model->stretch, &model->shrink}) {
        while (WidthBand* band = *list) {
            *list = band->next;
            band->next = model->spare;
            model->spare = band;
        }
    }
    model->natural = 0;
    model->lowestDistributionPriority = kNoDistributionPriority;
    model->distributionCount = 0;
    fallback.position = fitting.position = overflow.position = -1;
    fallback.copiedFrom = fitting.copiedFrom = overflow.copiedFrom = nullptr;
    uint32_t changes = 0;
    int32_t hangStart = -1, hangWidth = 0, previous = -1;
    // The hanging clusters not yet in the model, and the cluster before the first.
    WaitingHang waiting[kWaitingHangs];
    int32_t waitingCount = 0, beforeWaiting = -1;
    // Set while the current hanging run is in the model and `*beforeHang` holds the line.
    bool hangCopied = false;
    auto addWaiting = [&]() __attribute__((always_inline)) {
        int32_t before = beforeWaiting;
        for (int32_t k = 0; k < waitingCount; ++k) {
            addCluster(buffer, justifier, letterSpacing, model, changes, before, waiting[k].index,
                       waiting[k].advance, waiting[k].record);
            before = waiting[k].index;
        }
        waitingCount = 0;
    };
    bool failed = false;
    const bool sums = sumsAdvances(measuring);
    // Without spacing between clusters, a cluster whose class neither hangs nor has a
    // record adds its advance alone: a run of them is summed here up to the next position
    // the walk has to look at.
    const bool plainRuns = sums && !letterSpacing && !buffer->trackingUsed;
    for (int32_t i = start; !failed && i < end;) {
        const uint32_t cls = buffer->records[i].breakClass();
        const ClassAnswers::Answer& answer = classes.answer(cls);
        if (plainRuns && !answer.hangs && (!answer.record || cls == kJustifyClassTab)) {
            // The hanging clusters before it count now (their bands may be refused).
            addWaiting();
            if (buffer->error) {
                failed = true;
                break;
            }
            const ClusterMapEntry* map = buffer->map;
            int32_t natural = model->natural;
            bool opportunity = false;
            // Until an opportunity fits, the fallback moves to each source position that
            // fits; inside the run only the natural width changes, so it is kept once, at
            // the last of them, with that position's width.
            const bool fallbackOpen = fitting.position < 0 && width != kUnlimitedLineWidth;
            int32_t pending = -1, pendingNatural = 0;
            do {
                int32_t advance = 0;
                const int32_t next = summedClusterEnd(buffer, i, end, &advance);
                natural = addSaturated(natural, advance);
                previous = i;
                i = next;
                if (!(map[i].word & kMapSourceStart)) continue;
                if (mapBreakValue(map[i]) != kBreakNone) {
                    opportunity = true;
                    break;
                }
                if (fallbackOpen &&
                    (natural <= width || (takeFirst && fallback.position < 0 && pending < 0))) {
                    pending = i;
                    pendingNatural = natural;
                }
            } while (i < end && buffer->records[i].breakClass() == cls);
            hangStart = -1;
            hangWidth = 0;
            hangCopied = false;
            if (pending >= 0) {
                model->natural = pendingNatural;
                failed = !keep(&fallback, pending, model, true, changes, pending, 0, kBreakNone);
            }
            model->natural = natural;
            if (failed) break;
            if (!opportunity) continue;
        } else {
            int32_t advance = 0;
            const int32_t next =
                sums ? summedClusterEnd(buffer, i, end, &advance) : nextClusterStart(buffer, i, end);
            if (!sums) advance = clusterAdvance(buffer, measuring, i, next);
            const JustificationRecord* record = cls != kJustifyClassTab ? answer.record : nullptr;
            if (measured) measured->add(i, next, advance, record);
            if (answer.hangs) {
                if (hangStart < 0) {
                    hangStart = i;
                    beforeWaiting = previous;
                }
                hangWidth = addSaturated(hangWidth, advance);
                if (!hangCopied && waitingCount == kWaitingHangs) {
                    if (!*beforeHang) *beforeHang = createLineWidthModel(model->allocator, model->error);
                    failed = !*beforeHang || !assignModel(*beforeHang, model, true);
                    if (failed) break;
                    addWaiting();
                    hangCopied = true;
                }
                if (hangCopied)
                    addCluster(buffer, justifier, letterSpacing, model, changes, previous, i, advance,
                               record);
                else
                    waiting[waitingCount++] = {i, advance, record};
            } else {
                addWaiting();
                addCluster(buffer, justifier, letterSpacing, model, changes, previous, i, advance, record);
                hangStart = -1;
                hangWidth = 0;
                hangCopied = false;
            }
            previous = i;
            i = next;
            if (buffer->error) {
                failed = true;
                break;
            }
            if (!(buffer->map[i].word & kMapSourceStart)) continue;
            if (fitting.position >= 0 && mapBreakValue(buffer->map[i]) == kBreakNone) continue;
        }
        const BreakValue b = mapBreakValue(buffer->map[i]);
        const LineWidthModel* line = hangCopied ? *beforeHang : model;
        int32_t visible = naturalWidth(line);
        int32_t lineHang = hangStart < 0 ? i : hangStart;
        if (fitting.position < 0 && width != kUnlimitedLineWidth &&
            (visible <= width || (takeFirst && fallback.position < 0)))
            failed = !keep(&fallback, i, line, !hangCopied, changes, lineHang, hangWidth, b);
        if (!failed && b != kBreakNone) {
            if (width != kUnlimitedLineWidth && visible > width) {
                if (hangCopied) {
                    failed = !keep(&overflow, i, line, false, changes, lineHang, hangWidth, b);
                } else {
                    // The walk ends here: the overflowing opportunity takes the walk's model
                    // itself, and the next walk the one it held.
                    std::swap(overflow.model, *walkModel);
                    overflow.copiedFrom = nullptr;
                    overflow.position = i;
                    overflow.hangStart = lineHang;
                    overflow.hangWidth = hangWidth;
                    overflow.breakValue = b;
                }
                break;
            }
            if (fitting.position < 0 && fallback.position == i) {
                // The walk's first fitting opportunity was just kept as the fallback,
                // which nothing reads once an opportunity fits: it becomes the opportunity.
                std::swap(fitting, fallback);
                fallback.copiedFrom = nullptr;
            } else {
                failed = !keep(&fitting, i, line, !hangCopied, changes, lineHang, hangWidth, b);
            }
            if (!failed && i > stopAfter) break;
        }
        if (b == kBreakMandatory) break;
    }

    return !failed;
}

}  // namespace

BreakDecision spaceDecideBreak(const LineJustifier* justifier, const LineWidthModel* chosen, int32_t,
                               const LineWidthModel* overflow, int32_t, int32_t width, const GlyphBuffer*) {
    return decideByBands(justifier, chosen, overflow, width);
}

BreakDecision eastAsianDecideBreak(const LineJustifier* justifier, const LineWidthModel* chosen,
                                   int32_t chosenEnd, const LineWidthModel* overflow,
                                   int32_t overflowPosition, int32_t width, const GlyphBuffer* buffer) {
    const auto* eastAsian = static_cast<const EastAsianLineJustifier*>(justifier);
    switch (eastAsian->justificationStyle) {
        case 2: {
            BreakDecision decision = decideByBands(justifier, chosen, overflow, width);
            decision.level = 0;
            return decision;
        }
        case 0: {
            if (!fitsWidth(overflow, width)) return {};
            uint32_t atEnd = classAt(buffer, chosenEnd);
            uint32_t beforeOverflow = classAt(buffer, overflowPosition - 1);
            bool qualifies = (atEnd >= 5 && atEnd <= 7) || (beforeOverflow >= 5 && beforeOverflow <= 21) ||
                             (beforeOverflow >= 25 && beforeOverflow <= 27) ||
                             (atEnd == kEastAsianClassLatin && beforeOverflow == kEastAsianClassLatin &&
                              eastAsian->tableSelector != 1);
            return {!qualifies, 0};
        }
        default:
            return {};
    }
}

void visualNeighbours(const GlyphBuffer* buffer, int32_t start, int32_t end, int32_t index,
                      int32_t* predecessor, int32_t* successor) {
    // Logical neighbours at the same level are visual neighbours in the direction of that
    // level; across a level change the pair is taken in logical order.
    int32_t before = index > start ? previousClusterStart(buffer, index) : -1;
    int32_t next = nextClusterStart(buffer, index, end);
    int32_t after = next < end ? next : -1;
    bool rtl = buffer->records[index].resolvedLevel() & 1;
    *predecessor = rtl ? after : before;
    *successor = rtl ? before : after;
}

void releaseLineFitterModels(LineFitterModels* kept) {
    for (LineWidthModel*& model : kept->models) {
        destroyLineWidthModel(model);
        model = nullptr;
    }
}

int32_t fitLine(GlyphBuffer* buffer, int32_t start, int32_t end, int32_t width, bool takeFirst,
                bool noAlternatives, LineJustifier* justifier, const LineMeasuring* measuring,
                FittedLine* out, const LineEndAlternativesProvider* alternatives, LineFitterModels* kept) {
    uint32_t mode = justifier ? justifier->lineJustification : 0;
    if (buffer->error || start >= end) {
        if (out) *out = FittedLine{start, start, 0, 0, start, false, kBreakUndecided};
        return start;
    }
    if (buffer->lastReplacement >= start) end += restoreReplacement(buffer, start, true);
    end = std::min(end, buffer->count);
    const LineJustifierOperations* ops = justifier ? justifier->operations : nullptr;
    TextEngineError* error = &buffer->error;
    // A kept model is one of this buffer's; whatever it held is replaced before it is read.
    auto reuse = [&](int k) -> LineWidthModel* {
        LineWidthModel* reused = kept ? kept->models[k] : nullptr;
        if (!reused) return nullptr;
        kept->models[k] = nullptr;
        if (reused->allocator == buffer->allocator && reused->error == error) return reused;
        destroyLineWidthModel(reused);
        return nullptr;
    };
    LineWidthModel* model = reuse(0);
    if (!model) model = createLineWidthModel(buffer->allocator, error);
    // The model as it was before the clusters that would hang at a line end here.
    LineWidthModel* beforeHang = reuse(1);
    KeptPosition fallback, fitting, overflow;
    // The justifier's answers for the classes, for every walk and the justification pass.
    ClassAnswers classes(justifier);
    fallback.model = reuse(2);
    fitting.model = reuse(3);
    overflow.model = reuse(4);
    bool failed = !model;
    bool letterSpacing = ops && ops->skipsLetterSpacing && !ops->skipsLetterSpacing(justifier);
    KeptPosition* chosen = &fitting;
    bool emergency = false;
    int32_t alternativeLevel = 0;
    // The last walk's clusters, while the text is still the one it walked.
    MeasuredClusters measured;
    bool measuredText = true;
    for (bool retry = true; retry && !failed;) {
        retry = false;
        failed = !walkLine(buffer, start, end, width, takeFirst, justifier, measuring, letterSpacing,
                           kUnlimitedLineWidth, &model, &beforeHang, fallback, fitting, overflow, classes,
                           &measured);
        chosen = &fitting;
        emergency = false;
        if (fitting.position < 0 && fallback.position >= 0) {
            chosen = &fallback;
            emergency = true;
            if (overflow.position >= 0 && lineNatural(overflow) <= lineNatural(fallback)) {
                chosen = &overflow;
                emergency = false;
            }
        }
        // A line the justifier would rather spread over its letters is measured again with
        // the letter-spacing opportunities counted.
        if (!failed && !letterSpacing && ops && ops->retriesWithLetterSpacing) {
            auto asks = [&](const KeptPosition& kept) {
                return kept.position >= 0 &&
                       ops->retriesWithLetterSpacing(justifier, kept.model->lowestDistributionPriority);
            };
            retry = asks(*chosen) || (mode != 0 && asks(overflow));
            letterSpacing = retry;
        }
    }
    if (!failed && mode != 0 && overflow.position >= 0 && chosen == &fitting && ops && ops->decideBreak) {
        BreakDecision decision = ops->decideBreak(justifier, fitting.model, fitting.position, overflow.model,
                                                  overflow.position, width, buffer);
        if (!decision.keepChosenEnd) chosen = &overflow;
        alternativeLevel = decision.level;
    }
    // Alternative forms of the text between the chosen end and the overflowing
    // opportunity; the first one the justifier prefers, or that fits, is kept.
    if (!failed && chosen == &fitting && fitting.position >= 0 && overflow.position > fitting.position &&
        alternatives && alternatives->createIterator && (!noAlternatives || alternativeLevel != 0)) {
        int32_t chosenEnd = fitting.position;
        TextEngineError status = 0;
        LineEndAlternatives* iterator = alternatives->createIterator(
            alternatives->context, &status, mapSourceIndex(buffer->map[chosenEnd]),
            mapSourceIndex(buffer->map[overflow.position]));
        KeptPosition tried, unusedFallback, unusedOverflow;
        while (iterator && !status && !failed && iterator->next(iterator, &status) && !status) {
            measuredText = false;
            iterator->prepare(iterator, &status);
            int32_t from = 0, to = 0;
            GlyphBuffer* replacement =
                status ? nullptr : iterator->replacement(iterator, &status, &from, &to);
            if (status || !replacement) break;
            int32_t removed = overflow.position - chosenEnd;
            bool replaced = replaceRange(buffer, chosenEnd, overflow.position, replacement, from, to);
            iterator->releaseReplacement(iterator, replacement);
            if (!replaced) {
                failed = buffer->error != 0;
                continue;
            }
            int32_t shift = (to - from) - removed;
            failed = !walkLine(buffer, start, end + shift, kUnlimitedLineWidth, false, justifier, measuring,
                               letterSpacing, chosenEnd, &model, &beforeHang, unusedFallback, tried,
                               unusedOverflow, classes);
            bool keepIt = false;
            if (!failed && tried.position > chosenEnd) {
                BreakDecision decision = ops && ops->decideBreak
                                             ? ops->decideBreak(justifier, fitting.model, chosenEnd,
                                                                tried.model, tried.position, width, buffer)
                                             : BreakDecision{};
                keepIt = !decision.keepChosenEnd || fitsWidth(tried.model, width);
            }
            if (keepIt) {
                std::swap(fitting, tried);
                end += shift;
                break;
            }
            restoreReplacement(buffer, chosenEnd, false);
        }
        if (iterator && alternatives->releaseIterator)
            alternatives->releaseIterator(alternatives->context, iterator);
        destroyLineWidthModel(tried.model);
        destroyLineWidthModel(unusedFallback.model);
        destroyLineWidthModel(unusedOverflow.model);
        if (status) {
            setGlyphBufferError(buffer, status);
            failed = true;
        }
    }

    FittedLine line;
    line.start = start;
    // Whether the line holds a group, seen while its clusters take their shares.
    bool hasGroups = false;
    if (failed || chosen->position < 0) {
        // Memory refused, or nothing fitted: the line holds what fitted so far.
        line.end = failed && fitting.position >= 0 ? fitting.position : start;
        line.lastOpportunity = line.end;
    } else {
        line.end = chosen->position;
        line.emergency = emergency;
        line.endBreak = chosen->breakValue;
        line.lastOpportunity = chosen->hangStart;
        int32_t natural = lineNatural(*chosen);
        bool noStretch = mode == 0 || (mode == 1 && line.end >= end) ||
                         (mode == 3 && chosen->breakValue == kBreakMandatory) || width == kUnlimitedLineWidth;
        int32_t target = noStretch ? std::min(width, natural) : width;
        WidthSolution solution;
        line.naturalWidth = natural;
        line.width = solveWidth(chosen->model, target, &solution, justifier && evenBandsOption(justifier));

        setLineEndMark(buffer->map[line.end], true);

        // Each cluster before the hanging tail takes its record's share; the tail and
        // clusters without a record take none.
        int32_t lowest = chosen->model->lowestDistributionPriority;
        // Without spacing between clusters, the clusters of a class without a record take
        // no delta: a run of them only loses an earlier fitting's deltas.
        const bool plainRuns = !letterSpacing && !buffer->trackingUsed;
        const bool sums = sumsAdvances(measuring);
        // With summed runs the walk kept every other cluster, measured: the elements lose
        // their deltas and the positions their line end marks in one sweep, and only the
        // kept clusters with a record take a share.
        const bool sweep = plainRuns && sums && measuredText && measured.complete;
        for (int32_t i = start; sweep && i < line.end; ++i) {
            GlyphRecord& element = buffer->records[i];
            element.justificationDelta = 0;
            hasGroups |= element.kind() == kGlyphKindGroup;
            if (i > start) setLineEndMark(buffer->map[i], false);
        }
        for (int32_t k = 0; sweep && k < measured.count; ++k) {
            const MeasuredClusters::Cluster& cluster = measured.clusters[k];
            if (cluster.index >= line.lastOpportunity) break;
            if (!cluster.record) continue;
            const int32_t amount =
                addSaturated(mul2048(cluster.advance, cluster.record->optimum),
                             solvedAdjustment(solution, *cluster.record, cluster.advance, lowest));
            buffer->records[cluster.next - 1].justificationDelta = subSaturated(amount, cluster.advance);
        }
        for (int32_t i = start; !sweep && i < line.end;) {
            uint32_t cls = buffer->records[i].breakClass();
            const bool run = plainRuns && (cls == kJustifyClassTab || !classes.record(cls));
            // The cluster's elements (with a run, those of the clusters of its class that
            // follow) lose an earlier fitting's deltas on the way to its end, and the
            // positions inside the line an earlier line end. A cluster's natural advance,
            // which a measuring that sums them takes, is added up on the way.
            int32_t next = i;
            int32_t summed = 0;
            for (;;) {
                GlyphRecord& element = buffer->records[next];
                element.justificationDelta = 0;
                hasGroups |= element.kind() == kGlyphKindGroup;
                if (!run) summed += naturalAdvance(buffer, next);
                if (++next == line.end) break;
                ClusterMapEntry& entry = buffer->map[next];
                setLineEndMark(entry, false);
                if ((entry.word & kMapAtomBoundary) && !(run && buffer->records[next].breakClass() == cls))
                    break;
            }
            if (run) {
                i = next;
                continue;
            }
            int32_t delta = 0;
            if (i < line.lastOpportunity && cls != kJustifyClassTab) {
                const JustificationRecord* record = classes.record(cls);
                if (record) {
                    int32_t advance = sums ? summed : clusterAdvance(buffer, measuring, i, next);
                    int32_t amount = addSaturated(mul2048(advance, record->optimum),
                                                  solvedAdjustment(solution, *record, advance, lowest));
                    delta = subSaturated(amount, advance);
                }
                // The spacing with the following cluster goes to this one.
                if (next < line.lastOpportunity)
                    delta = addSaturated(delta, trackingBetween(buffer, next - 1, next));
                const JustificationRecord* pair = letterSpacing && next < line.lastOpportunity
                                                      ? pairBetween(justifier, buffer, i, next)
                                                      : nullptr;
                if (pair) {
                    int32_t size = buffer->records[i].fontSize;
                    delta =
                        addSaturated(delta, addSaturated(mul2048(size, pair->optimum),
                                                         solvedAdjustment(solution, *pair, size, lowest)));
                }
            }
            buffer->records[next - 1].justificationDelta = delta;
            i = next;
        }
    }
    // Groups are laid out inside, unjustified and without a width.
    if (justifier && !failed && hasGroups) {
        justifier->lineJustification = 0;
        for (int32_t i = start; i < line.end; ++i) {
            GlyphBuffer* nested = groupBuffer(buffer, i);
            if (!nested) continue;
            fitLine(nested, 0, nested->count, kUnlimitedLineWidth, true, false, justifier, measuring,
                    nullptr);
            if (nested->error) setGlyphBufferError(buffer, nested->error);
        }
        justifier->lineJustification = mode;
    }
    if (out) *out = line;
    LineWidthModel* const left[LineFitterModels::kModels] = {model, beforeHang, fallback.model, fitting.model,
                                                             overflow.model};
    for (int k = 0; k < LineFitterModels::kModels; ++k) {
        if (kept && !kept->models[k])
            kept->models[k] = left[k];
        else
            destroyLineWidthModel(left[k]);
    }
    return line.end;
}

namespace {

constexpr uint32_t kBaselineIdeographicTop = 0, kBaselineIdeographicCentre = 1, kBaselineAscent = 4;

int32_t fontUnitsToLayout(int32_t value, int32_t size, int32_t unitsPerEm) {
    const int64_t scaled = std::clamp<int64_t>(int64_t{value} * 2048, INT32_MIN, INT32_MAX);
    return fixMulDiv(static_cast<int32_t>(scaled), size, unitsPerEm * 2048);
}

// The height above the element's origin of its own baseline of kind `kind`.
int32_t ownBaseline(GlyphBuffer* buffer, int32_t index, uint32_t kind) {
    const GlyphRecord& record = buffer->records[index];
    if (record.kind() == kGlyphKindGraphic) {
        const GraphicBox* box = graphicBox(buffer, index);
        if (!box) return 0;
        // The box turned with the graphic; its edges upwards from its origin.
        int32_t top = -box->top, bottom = -box->bottom;
        switch (record.rotation() & 3) {
            case 1:
                top = box->right, bottom = box->left;
                break;
            case 2:
                top = box->bottom, bottom = box->top;
                break;
            case 3:
                top = -box->left, bottom = -box->right;
                break;
            default:
                break;
        }
        if (kind == kBaselineIdeographicTop || kind == kBaselineAscent) return top;
        if (kind == kBaselineIdeographicCentre) return static_cast<int32_t>((int64_t{top} + bottom) / 2);
        return bottom;
    }
    const auto* face = static_cast<const SfntFont*>(record.face);
    const int32_t upem = static_cast<int32_t>(unitsPerEm(face) & 0x1FFFFF);
    if (!face || !upem || !record.isText()) return 0;
    if (record.rotation() == 1 || record.rotation() == 3) {
        if (kind != kBaselineIdeographicTop && kind != kBaselineIdeographicCentre) return 0;
        const int32_t height =
            fontUnitsToLayout(verticalAdvance(&buffer->error, face, record.code), record.fontSize, upem);
        return kind == kBaselineIdeographicTop ? height : height / 2;
    }
    return fontUnitsToLayout(baseline(&buffer->error, face, kind, false), record.fontSize, upem);
}

}  // namespace

void alignBaselines(GlyphBuffer* buffer, int32_t start, int32_t end, const int32_t lineBaselines[6]) {
    if (!buffer || buffer->error) return;
    end = std::min(end, buffer->count);
    for (int32_t i = std::max(start, 0); i < end && !buffer->error; ++i) {
        if (GlyphBuffer* nested = groupBuffer(buffer, i)) {
            alignBaselines(nested, 0, nested->count,
                           nested->hasRunMetrics ? nested->runMetrics : lineBaselines);
            if (nested->error) setGlyphBufferError(buffer, nested->error);
            continue;
        }
        const GlyphExtension& extension = glyphExtension(buffer, i);
        const uint32_t dominant = std::min<uint32_t>(extension.dominantBaseline, 5);
        const uint32_t alignment = std::min<uint32_t>(extension.alignmentBaseline, 5);
        const int64_t up =
            int64_t{extension.baselineShift} + lineBaselines[alignment] - ownBaseline(buffer, i, dominant);
        setVerticalOffset(buffer, i, static_cast<int32_t>(std::clamp<int64_t>(-up, INT32_MIN, INT32_MAX)));
    }
}

}  // namespace coreplayer
