// Scan conversion: edges wait in row buckets until their first row, then live as
// active edges sorted by x. Each (sub-)row is scanned left to right; at every crossing
// the colours the edge bounds are entered or left, the colours the scan stands inside
// are kept in descending order key (top layer first), and whenever the visible top of
// that list changes the span since the last change is emitted. At scale 1 a span is
// painted at once; above it each sub-row's spans are kept with the stacks they show,
// and the finished pixel row is resolved from them: a row of plain solids by summing
// the spans straight into its pixels, any other through runs, the common refinement of
// the sub-rows' spans, with fractional coverage at the run ends. In a paint of opaque
// plain solids alone no span is kept: each change of the top colour goes into the sums.

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/geom/CURVE.h"
#include "render/bitmaps/Canvas.h"
#include "render/soft/fills/RColor.h"
#include "render/soft/raster/ActiveEdgeSort.h"
#include "render/soft/raster/BlendModes.h"
#include "render/soft/raster/BlockAllocator.h"
#include "render/soft/raster/CurveStepping.h"
#include "render/soft/raster/FixedPoint.h"
#include "render/soft/raster/LayerGroupStack.h"
#include "render/soft/raster/PixelOutput.h"
#include "render/soft/raster/RasterContext.h"
#include "render/soft/raster/RasterGlobals.h"
#include "render/soft/raster/ScanLoopChecks.h"

namespace render {

namespace {

constexpr int32_t kNoPixel = -32000;

// Pairing a curve's x and y steps in vector registers costs more than it saves: 64-bit
// arithmetic shifts have no vector form there, and a row takes only about two steps.
#if defined(__GNUC__) && !defined(__clang__)
#define SCAN_WITHOUT_PAIRED_VECTORS [[gnu::optimize("no-tree-slp-vectorize")]]
#else
#define SCAN_WITHOUT_PAIRED_VECTORS
#endif

// A premultiplied pixel with its colour channels moved to linear light.
RGBI toLinearLight(RGBI value) {
    if (value.alpha == 0) return value;
    const float alpha = float(value.alpha);
    auto channel = [&](uint16_t c) {
        const float x = float(c) / alpha;
        const float linear = x <= 0.04045f ? x / 12.92f : std::pow((x + 0.055f) / 1.055f, 2.4f);
        return uint16_t(std::clamp(int(std::lround(linear * alpha)), 0, 255));
    };
    return RGBI{channel(value.blue), channel(value.green), channel(value.red), value.alpha};
}

// The active colours run in descending order key: the neighbours of a linked colour
// bracket its key.
bool liesInOrderKeyPlace(const RColor& colour) {
    return (!colour.activePrev || colour.activePrev->order >= colour.order) &&
           (!colour.activeNext || colour.order >= colour.activeNext->order);
}

// Whether an edge at `x` goes right after `edge` or after one of the two edges that
// follow it, left in `edge`: cheaper than a search when a bucket's edges come in
// ascending x.
bool liesRightAfter(RActiveEdge*& edge, int32_t x) {
    if (edge->x > x) return false;
    for (int step = 0; step < 3; ++step) {
        if (!edge->next || edge->next->x > x) return true;
        edge = edge->next;
    }
    return false;
}

// Stacks are short: compared in place rather than as memory.
[[gnu::always_inline]] inline bool sameStack(RColor* const* a, RColor* const* b, int count) {
    for (int i = 0; i < count; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// isPlainStack of an opaque colour alone.
bool isPlainOpaqueSolid(const RColor& colour) {
    return colour.kind == RColor::kSolid && colour.color.alpha == 255 &&
           colour.solidWord() == colour.color.toWord();
}

void clearCopiesAlongClipChain(RColor* colour) {
    for (int guard = 0; colour && guard < 64; ++guard) {
        colour->clearThreadCopies();
        colour = colour->firstClip();
    }
}

}  // namespace

void RasterContext::insertEdges(REdge* edges, bool resetCopies) {
    if (!edges || !rowBuckets || (canvas && canvas->getGPUSurface())) return;
    // Kept in locals: the stores into the edges could otherwise alias them.
    REdge** const buckets = rowBuckets;
    const int32_t clipTop = clipRect.ymin, clipBottom = clipRect.ymax, lastBucket = rowCount - 1;
    int32_t top = edgeTop, bottom = edgeBottom, left = edgeLeft, right = edgeRight;
    const RColor* noted = m_bucketedColours.empty() ? nullptr : m_bucketedColours.back();
    auto note = [&](const RColor* colour) {
        if (colour && colour != noted) {
            m_bucketedColours.push_back(colour);
            noted = colour;
        }
    };
    // The copies are cleared on their own pass, up to the first edge without a colour.
    for (REdge* edge = resetCopies ? edges : nullptr; edge; edge = edge->colour1 ? edge->next : nullptr) {
        for (RColor* colour : {edge->colour1, edge->colour2}) {
            if (!colour) continue;
            colour->clearThreadCopies();
            clearCopiesAlongClipChain(colour->firstClip());
        }
    }
    for (REdge* edge = edges; edge; edge = edge->next) {
        if (!edge->colour1) {
            m_resourceLimitHit = true;
            break;
        }
        if (edge->y1 <= clipBottom && edge->y2 > clipTop) {
            const int32_t bucket = std::min(std::max(edge->y1 - clipTop, 0), lastBucket);
            edge->bucketNext = buckets[bucket];
            buckets[bucket] = edge;
            top = std::min(top, edge->y1);
            bottom = std::max(bottom, edge->y2);
            left = std::min(left, std::min(std::min(edge->x1, edge->x2), edge->cx));
            right = std::max(right, std::max(std::max(edge->x1, edge->x2), edge->cx));
            note(edge->colour1);
            note(edge->colour2);
        }
    }
    edgeTop = top, edgeBottom = bottom, edgeLeft = left, edgeRight = right;
    hasEdges = 1;
    isEmpty = 0;
}

bool RasterContext::isEdgeInBucket(const REdge* edge) const {
    if (!rowBuckets || edge->y1 < clipRect.ymin || edge->y1 > clipRect.ymax) return false;
    for (const REdge* listed = rowBuckets[edge->y1 - clipRect.ymin]; listed; listed = listed->bucketNext)
        if (listed == edge) return true;
    return false;
}

[[gnu::always_inline]] inline uint8_t RasterContext::classifyEdge(const REdge& edge,
                                                                  const RColor* colour1) const {
    const int32_t mask = aaScale - 1;
    // Curves and slanted or unaligned lines (every edge of a glyph, say) are decided
    // before the clip is looked at.
    if (!edge.isLine || edge.x1 != edge.x2 || (edge.x1 & mask)) return RActiveEdge::kAntialiasedEdge;
    const bool startInside = edge.y1 >= clipRect.ymin && edge.y1 < clipRect.ymax;
    const bool endInside = edge.y2 > clipRect.ymin && edge.y2 < clipRect.ymax;
    if ((startInside && (edge.y1 & mask)) || (endInside && (edge.y2 & mask)))
        return RActiveEdge::kAntialiasedEdge;
    return colour1->kind == RColor::kClip ? RActiveEdge::kAlignedClipEdge : RActiveEdge::kAlignedEdge;
}

// Positions an active edge at row `row`. Curves are stepped by forward differences,
// two steps per row, with 1/n from the reciprocal tables. Inlined into activation, its
// one caller, which makes it for every edge of the paint.
[[gnu::always_inline]] inline void RasterContext::setUpActiveEdge(RActiveEdge& active, const REdge& edge,
                                                                  int32_t row) {
    active.yEnd = edge.y2;
    active.direction = edge.direction;
    active.fillRule = edge.fillRule;
    active.windingMask = edge.fillRule == REdge::kNonZeroWinding ? -1 : 0;
    const int32_t dy = edge.y2 - edge.y1;
    if (edge.isLine) {
        if (floatEdges) {
            const float slope = dy ? float(edge.x2 - edge.x1) / float(dy) : float(edge.x2 - edge.x1);
            active.posF[0] = float(edge.x1);
            active.posF[1] = float(edge.y1);
            active.d1F[0] = slope;
            active.stepper = slope == 0 ? RActiveEdge::kVertical : RActiveEdge::kFloatLine;
            active.x = roundFloat(float(edge.x1) + float(row - edge.y1) * slope);
        } else {
            const int64_t slope = dy ? toFixed(edge.x2 - edge.x1) / dy : toFixed(edge.x2 - edge.x1);
            active.d1[0] = slope;
            active.pos[0] = toFixed(edge.x1) + (row != edge.y1 ? slope * (row - edge.y1) : 0);
            active.stepper = slope == 0 ? RActiveEdge::kVertical : RActiveEdge::kFixedLine;
            active.x = roundFixed(active.pos[0]);
        }
        return;
    }
    const int32_t steps = std::clamp(2 * dy, 1, 512);
    active.stepsLeft = steps;
    const int32_t ax = edge.x1 - 2 * edge.cx + edge.x2, ay = edge.y1 - 2 * edge.cy + edge.y2;
    if (floatEdges) {
        const float t = globals->ReciprocalFloat[steps];
        active.posF[0] = float(edge.x1);
        active.posF[1] = float(edge.y1);
        active.d1F[0] = 2 * t * float(edge.cx - edge.x1) + t * t * float(ax);
        active.d1F[1] = 2 * t * float(edge.cy - edge.y1) + t * t * float(ay);
        active.d2F[0] = 2 * t * t * float(ax);
        active.d2F[1] = 2 * t * t * float(ay);
        active.stepper = aaScale > 1 ? RActiveEdge::kFloatCurve : RActiveEdge::kFloatCurveExact;
        active.x = roundFloat(active.posF[0]);
    } else {
        // t and t^2 carry the curve fraction bits, and so do the differences.
        const int64_t t = globals->Reciprocal24[steps];
        const int64_t t2 = (kCurveHalf + t * t) >> kCurveFractionBits;
        active.pos[0] = toFixed(edge.x1);
        active.pos[1] = toFixed(edge.y1);
        active.d1[0] = 2 * t * (edge.cx - edge.x1) + t2 * ax;
        active.d1[1] = 2 * t * (edge.cy - edge.y1) + t2 * ay;
        active.d2[0] = 2 * t2 * ax;
        active.d2[1] = 2 * t2 * ay;
        active.stepper = aaScale > 1 ? RActiveEdge::kFixedCurve : RActiveEdge::kFixedCurveExact;
        active.x = roundFixed(active.pos[0]);
    }
    if (row > edge.y1) stepEdge(active, row);
}

void RasterContext::stepEdge(RActiveEdge& active, int32_t nextRow) {
    switch (active.stepper) {
        case RActiveEdge::kVertical:
            return;
        case RActiveEdge::kFixedLine: {
            active.pos[0] += active.d1[0];
            const int32_t x = roundFixed(active.pos[0]);
            if (x != active.x) needsSort = 1;
            active.x = x;
            return;
        }
        case RActiveEdge::kFloatLine: {
            const int32_t x = roundFloat(active.posF[0] + active.d1F[0] * float(nextRow - active.posF[1]));
            if (x != active.x) needsSort = 1;
            active.x = x;
            return;
        }
        case RActiveEdge::kFixedCurve:
            stepCurveToRow(active.pos, active.d1, active.d2, active.stepsLeft, toFixed(nextRow));
            active.x = roundFixed(active.pos[0]);
            needsSort = 1;
            return;
        case RActiveEdge::kFixedCurveExact: {
            const int64_t target = toFixed(nextRow);
            int64_t lastX = active.pos[0], lastY = active.pos[1];
            bool stepped = false;
            while (active.stepsLeft > 0 && active.pos[1] < target) {
                lastX = active.pos[0];
                lastY = active.pos[1];
                active.pos[0] += active.d1[0] >> kCurveToFixedShift;
                active.pos[1] += active.d1[1] >> kCurveToFixedShift;
                active.d1[0] += active.d2[0];
                active.d1[1] += active.d2[1];
                --active.stepsLeft;
                stepped = true;
            }
            int64_t x = active.pos[0];
            if (stepped && active.pos[1] != lastY) {
                const int64_t quotient = (target - lastY) * (active.pos[0] - lastX) / (active.pos[1] - lastY);
                x = lastX + std::clamp<int64_t>(quotient, INT32_MIN, INT32_MAX);
            }
            active.x = roundFixed(x);
            needsSort = 1;
            return;
        }
        case RActiveEdge::kFloatCurve:
            stepCurveToRow(active.posF, active.d1F, active.d2F, active.stepsLeft, float(nextRow));
            active.x = roundFloat(active.posF[0]);
            needsSort = 1;
            return;
        case RActiveEdge::kFloatCurveExact: {
            const float target = float(nextRow);
            float lastX = active.posF[0], lastY = active.posF[1];
            while (active.stepsLeft > 0 && active.posF[1] < target) {
                lastX = active.posF[0];
                lastY = active.posF[1];
                active.posF[0] += active.d1F[0];
                active.posF[1] += active.d1F[1];
                active.d1F[0] += active.d2F[0];
                active.d1F[1] += active.d2F[1];
                --active.stepsLeft;
            }
            float x = active.posF[0];
            if (active.posF[1] != lastY)
                x = active.posF[0] +
                    (active.posF[0] - lastX) * (target - active.posF[1]) / (active.posF[1] - lastY);
            active.x = roundFloat(x);
            needsSort = 1;
            return;
        }
        default:
            return;
    }
}

// Activates the bucket of currentRow, positioning its edges at row `cutoff`. An edge
// goes between one at or left of its x and one right of it. Where the last scan left the
// order of its edges (m_edgeOrder), an edge finds there the last of them that lies at or
// left of it, then passes the edges this activation placed after that one; those lie
// between it and the next edge of the order, sorted, since each was placed the same way.
// So placed, an edge lies at or right of every edge before it and leaves the sort bounds
// as they are. Without the order the search starts from the previous insertion, as the
// edges of one bucket tend to arrive close together.
void RasterContext::activateEdges(int32_t cutoff) {
    const int32_t bucket = currentRow - clipRect.ymin;
    if (bucket < 0 || bucket >= rowCount) return;
    // The main context paints with the colours themselves, so only a band's thread asks
    // for its copies.
    const bool main = isMainContext();
    const RasterContext* const prepared = m_main;
    const EdgeInOrder* const order = m_edgeOrder.data();
    const size_t ordered = m_edgesInOrder;
    // The last edge of the order whose x lies at or left of `x`: the last whose running
    // maximum does. A search without branches, as its steps go either way alike.
    auto lastInOrderAtOrLeftOf = [order, ordered](int32_t x) -> RActiveEdge* {
        if (ordered == 0) return nullptr;
        const EdgeInOrder* base = order;
        for (size_t count = ordered; count > 1;) {
            const size_t half = count / 2;
            base = base[half].maxX <= x ? base + half : base;
            count -= half;
        }
        if (base->maxX <= x) return base->edge;
        return base == order ? nullptr : base[-1].edge;
    };
    RActiveEdge* previous = nullptr;
    for (REdge* edge = rowBuckets[bucket]; edge; edge = edge->bucketNext) {
        // The bucket's edges lie in the shapes' memory, cold: the next one is fetched
        // while this one is placed.
        __builtin_prefetch(edge->bucketNext);
        if (edge->y2 <= cutoff || edge->y1 == edge->y2 || !edge->colour1) continue;
        if (!edge->colour1->isPreparedFor(prepared)) continue;
        assert(edge->y1 <= currentRow && "an edge waits in the bucket of its first row, or the first bucket");
        // A record an edge left on an earlier row is taken first: the active edges then
        // stay in few cache lines however many edges the paint activates.
        RActiveEdge* active = m_retiredEdges;
        if (active)
            m_retiredEdges = active->next;
        else
            active = static_cast<RActiveEdge*>(activeEdgeAllocator->allocate());
        if (!active) break;
        active->colour1 = main ? edge->colour1 : edge->colour1->forThread(*this);
        RColor* const colour2 = edge->fillRule == REdge::kTwoColours ? edge->colour2 : nullptr;
        active->colour2 = main || !colour2 ? colour2 : colour2->forThread(*this);
        setUpActiveEdge(*active, *edge, std::max(cutoff, edge->y1));
        active->edgeClass = classifyEdge(*edge, edge->colour1);
        ++activeEdgeCount[active->edgeClass];

        const int32_t x = active->x;
        RActiveEdge* after = previous;
        if (ordered != kNoEdgeOrder) {
            if (!after || !liesRightAfter(after, x)) {
                after = lastInOrderAtOrLeftOf(x);
                for (RActiveEdge* walk = after ? after->next : activeEdges; walk && walk->x <= x;
                     walk = walk->next)
                    after = walk;
            }
        } else if (!after) {
            for (RActiveEdge* walk = activeEdges; walk && walk->x <= x; walk = walk->next) after = walk;
        } else {
            while (after && after->x > x) after = after->prev;
            while (after && after->next && after->next->x <= x) after = after->next;
            // Placed by its neighbours alone, an edge right after the last one out of
            // order may lie left of one before that.
            if (after == m_sortTo) m_sortTo = nullptr;
        }
        if (after) {
            active->prev = after;
            active->next = after->next;
            if (after->next) after->next->prev = active;
            after->next = active;
        } else {
            active->prev = nullptr;
            active->next = activeEdges;
            if (activeEdges) activeEdges->prev = active;
            activeEdges = active;
        }
        previous = active;
    }
    // The order no longer lists every active edge.
    if (previous) m_edgesInOrder = kNoEdgeOrder;
    // The coming rows' edges lie in the shapes' memory, cold by the time their row comes:
    // the first edge two rows ahead is fetched now, and the next row's, fetched a row
    // ago, leads to its second edge and its colour.
    auto prefetchEdge = [](const REdge* edge) {
        __builtin_prefetch(edge);
        __builtin_prefetch(reinterpret_cast<const char*>(edge) + sizeof(REdge) - 1);
    };
    if (bucket + 1 < rowCount) {
        if (const REdge* next = rowBuckets[bucket + 1]) {
            __builtin_prefetch(next->colour1);
            if (next->bucketNext) prefetchEdge(next->bucketNext);
        }
        if (bucket + 2 < rowCount && rowBuckets[bucket + 2]) prefetchEdge(rowBuckets[bucket + 2]);
    }
}

void RasterContext::sortActiveEdges() {
    if (!needsSort) return;
    needsSort = 0;
    RActiveEdge* const from = m_sortFrom ? m_sortFrom : activeEdges ? activeEdges->next : nullptr;
    const RActiveEdge* const last = m_sortTo;
    const uint32_t steppedBack = m_steppedBackCount;
    m_sortFrom = m_sortTo = nullptr;
    m_steppedBackCount = kNoSteppedBack;
    if (!activeEdges) return;
    m_edgesInOrder = kNoEdgeOrder;
    sortSteppedEdges(activeEdges, m_steppedBack, steppedBack, from, last);
}

[[gnu::always_inline]] inline void RasterContext::retireActiveEdge(RActiveEdge* active) {
    assert(activeEdgeCount[active->edgeClass] > 0);
    if (active->prev)
        active->prev->next = active->next;
    else
        activeEdges = active->next;
    if (active->next) active->next->prev = active->prev;
    --activeEdgeCount[active->edgeClass];
    active->next = m_retiredEdges;
    m_retiredEdges = active;
}

void RasterContext::removeActiveEdge(RActiveEdge* active) {
    m_edgesInOrder = kNoEdgeOrder;
    m_steppedBackCount = kNoSteppedBack;
    if (active == m_sortFrom) m_sortFrom = nullptr;
    if (active == m_sortTo) m_sortTo = nullptr;
    retireActiveEdge(active);
}

void RasterContext::retireEdgesEndingBy(int32_t row) {
    for (RActiveEdge* active = activeEdges; active;) {
        RActiveEdge* following = active->next;
        if (active->endsBy(row)) removeActiveEdge(active);
        active = following;
    }
}

void RasterContext::clearActiveColours() {
    for (RColor* colour = activeColourHead; colour;) {
        RColor* following = colour->activeNext;
        colour->insideCount = 0;
        colour->activeNext = colour->activePrev = nullptr;
        colour = following;
    }
    activeColourHead = activeColourTail = nullptr;
    m_firstOpaque = nullptr;
}

// The list runs in descending order key, so a key above stop's places the first opaque
// colour before it; only equal keys need the walk.
bool RasterContext::opaqueColourBefore(const RColor* stop) const {
    if (!m_firstOpaque) return false;
    if (!stop) return true;
    if (m_firstOpaque->order != stop->order) return m_firstOpaque->order > stop->order;
    for (const RColor* colour = activeColourHead; colour && colour != stop; colour = colour->activeNext)
        if (colour->isOpaque()) return true;
    return false;
}

RColor* RasterContext::firstOpaqueFrom(RColor* colour) const {
    while (colour && !colour->isOpaque()) colour = colour->activeNext;
    return colour;
}

// Summed, the spans are left to the caller.
template <bool kSummed>
[[gnu::always_inline]] inline void RasterContext::linkActiveColour(RColor* colour, int32_t x) {
    colour->activeNext = colour->activePrev = nullptr;
    if (!activeColourHead) {
        if constexpr (!kSummed) flushSpan(x);
        activeColourHead = activeColourTail = colour;
        colour->insertHint = nullptr;
        return;
    }
    if (colour->order > activeColourHead->order) {
        // Above every active colour (a glyph over its field, say): no opaque colour lies
        // before the new top, so the span up to here ends whatever it showed.
        if constexpr (!kSummed) flushSpan(x);
        colour->activeNext = activeColourHead;
        activeColourHead->activePrev = colour;
        activeColourHead = colour;
        colour->insertHint = nullptr;
        SCAN_LOOP_ASSERT(liesInOrderKeyPlace(*colour));
        return;
    }
    if (colour->order <= activeColourTail->order) {
        if constexpr (!kSummed)
            if (!opaqueColourBefore(nullptr)) flushSpan(x);
        colour->activePrev = activeColourTail;
        activeColourTail->activeNext = colour;
        colour->insertHint = activeColourTail;
        activeColourTail = colour;
        SCAN_LOOP_ASSERT(liesInOrderKeyPlace(*colour));
        return;
    }
    RColor* hint = colour->insertHint;
    const bool hintLinked =
        hint && (hint == activeColourHead || hint->activePrev) && hint->order > colour->order;
    RColor* before = hintLinked ? hint->activeNext : activeColourHead;
    while (before && before->order > colour->order) before = before->activeNext;
    if constexpr (!kSummed)
        if (!opaqueColourBefore(before)) flushSpan(x);
    RColor* predecessor = before ? before->activePrev : activeColourTail;
    colour->activePrev = predecessor;
    colour->activeNext = before;
    if (predecessor)
        predecessor->activeNext = colour;
    else
        activeColourHead = colour;
    if (before)
        before->activePrev = colour;
    else
        activeColourTail = colour;
    colour->insertHint = predecessor;
    SCAN_LOOP_ASSERT(liesInOrderKeyPlace(*colour));
}

[[gnu::always_inline]] inline void RasterContext::insertActiveColour(RColor* colour, int32_t x) {
    linkActiveColour<false>(colour, x);
    if (!colour->isOpaque()) return;
    if (!m_firstOpaque || colour->order > m_firstOpaque->order)
        m_firstOpaque = colour;
    else if (colour->order == m_firstOpaque->order)
        m_firstOpaque = firstOpaqueFrom(activeColourHead);
    SCAN_LOOP_ASSERT(m_firstOpaque == firstOpaqueFrom(activeColourHead));
}

[[gnu::always_inline]] inline void RasterContext::unlinkActiveColour(RColor* colour, RColor* previous,
                                                                     RColor* following) {
    if (previous)
        previous->activeNext = following;
    else
        activeColourHead = following;
    if (following)
        following->activePrev = previous;
    else
        activeColourTail = previous;
    colour->activeNext = colour->activePrev = nullptr;
}

template <int kSumShift>
[[gnu::always_inline]] inline void RasterContext::leaveColour(RColor* colour, int32_t x,
                                                              const SumTarget& sums) {
    RColor* const previous = colour->activePrev;
    RColor* const following = colour->activeNext;
    if constexpr (kSumShift > 0) {
        // The top colour alone has none before it; what shows after it is the one below.
        // The change is added once the colour is unlinked, with nothing else held.
        const uint64_t change = (following ? packedLanes(following->color) : 0) - packedLanes(colour->color);
        unlinkActiveColour(colour, previous, following);
        if (!previous) addChangeToPixelSums<kSumShift>(sums, x, change);
        return;
    } else if (colour == activeColourHead || !opaqueColourBefore(colour)) {
        // Nothing lies before the top colour, opaque or not.
        flushSpan(x);
    }
    unlinkActiveColour(colour, previous, following);
    if (colour == m_firstOpaque) m_firstOpaque = firstOpaqueFrom(following);
    SCAN_LOOP_ASSERT(m_firstOpaque == firstOpaqueFrom(activeColourHead));
}

template <int kSumShift>
[[gnu::always_inline]] inline void RasterContext::enterColour(RColor* colour, int32_t x,
                                                              const SumTarget& sums) {
    if constexpr (kSumShift > 0) {
        // Every colour is opaque: one entering shows only as the new top.
        // The change it would make is taken first, so that only it is held while the
        // colour is linked.
        const RColor* top = activeColourHead;
        const uint64_t change = packedLanes(colour->color) - (top ? packedLanes(top->color) : 0);
        linkActiveColour<true>(colour, x);
        if (activeColourHead == colour) addChangeToPixelSums<kSumShift>(sums, x, change);
    } else {
        insertActiveColour(colour, x);
    }
}

template <int kSumShift>
[[gnu::always_inline]] inline void RasterContext::toggleColour(RColor* colour, int32_t x,
                                                               const SumTarget& sums) {
    if (!colour) return;
    if (colour->insideCount) {
        leaveColour<kSumShift>(colour, x, sums);
        colour->insideCount = 0;
    } else {
        enterColour<kSumShift>(colour, x, sums);
        colour->insideCount = 1;
    }
}

// Inlined into the row scans, its one hot caller each. A winding edge adds its direction
// to its colour's inside counter, the other rules toggle it between 0 and 1; the new
// count is chosen without a branch, since the rules of neighbouring edges vary beyond
// foreseeing. Activation leaves a second colour to two-colour edges alone.
template <int kSumShift>
[[gnu::always_inline]] inline void RasterContext::crossEdge(RActiveEdge& active, int32_t x,
                                                            const SumTarget& sums) {
    RColor* colour = active.colour1;
    const int8_t count = colour->insideCount;
    // Masks, since the compiler makes a choice a branch.
    const int winding = active.windingMask;
    const int8_t after = int8_t(((count + active.direction) & winding) | (int(count == 0) & ~winding));
    // Summed, entering and leaving never read a count, so the new one is stored first:
    // its byte store could alias any of theirs, and the count would be held in a
    // register across them all. A span flushed on the way reads the counts of clips as
    // they were, so the span scans store it after.
    if constexpr (kSumShift > 0) colour->insideCount = after;
    if (count == 0)
        enterColour<kSumShift>(colour, x, sums);
    else if (after == 0)
        leaveColour<kSumShift>(colour, x, sums);
    if constexpr (kSumShift == 0) colour->insideCount = after;
    if (active.colour2) toggleColour<kSumShift>(active.colour2, x, sums);
}

SCAN_WITHOUT_PAIRED_VECTORS void RasterContext::scanRow() {
    if (aaScale == 1) {
        setRow(currentRow >> fastPathShift);
    } else {
        if ((currentRow & (aaScale - 1)) == 0 || !m_subRowsScanned) startRunList();
        assert(m_subRowsScanned < aaScale && "a pixel row has aaScale sub-rows");
        m_subRowSpans[m_subRowsScanned].clear();
        m_spanValueBefore = 0;
    }
    clearActiveColours();
    lastSpanX = clipRect.xmin;
    const bool summed = m_spansOnlySummed && aaScale > 1;
    // Summed, by the sums' shift: a sub-pixel's place is then known to the compiler; and
    // by whether the next row's activation wants the edges' order.
    static constexpr void (RasterContext::*kScans[2][5])() = {
        {nullptr, &RasterContext::crossAndStepEdges<1, 0>, &RasterContext::crossAndStepEdges<2, 0>,
         &RasterContext::crossAndStepEdges<3, 0>, &RasterContext::crossAndStepEdges<4, 0>},
        {nullptr, &RasterContext::crossAndStepEdges<1, 1>, &RasterContext::crossAndStepEdges<2, 1>,
         &RasterContext::crossAndStepEdges<3, 1>, &RasterContext::crossAndStepEdges<4, 1>}};
    if (summed)
        (this->*kScans[orderWantedNext()][std::clamp(m_sumsShift, 1, 4)])();
    else
        crossAndStepEdges<0, -1>();
    if (!summed) flushSpan(clipRect.xmax);
    if (aaScale == 1) paintHeldSpan();
    clearActiveColours();
    if (aaScale > 1) {
        if (m_rowIsPlain && !summed) addSpanToPixelSums(clipRect.xmax, 0);
        ++m_subRowsScanned;
    }
}

// Only the next row's activation looks the order up, and only when edges wait there.
bool RasterContext::orderWantedNext() const {
    const int32_t nextBucket = currentRow + 1 - clipRect.ymin;
    return nextBucket >= 0 && nextBucket < rowCount && rowBuckets[nextBucket];
}

template <int kSumShift, int kOrderWanted>
SCAN_WITHOUT_PAIRED_VECTORS inline void RasterContext::crossAndStepEdges() {
    int32_t crossedX = INT32_MIN;
    const size_t edgeCount =
        size_t(activeEdgeCount[0]) + activeEdgeCount[1] + activeEdgeCount[RActiveEdge::kAntialiasedEdge];
    if (m_edgeOrder.size() < edgeCount) m_edgeOrder.resize(edgeCount);
    EdgeInOrder* const order = m_edgeOrder.data();
    const bool orderWanted = kOrderWanted < 0 ? orderWantedNext() : kOrderWanted != 0;
    // The next entry of the order.
    EdgeInOrder* slot = order;
    int32_t maxX = INT32_MIN;
    const uint8_t sortPending = needsSort;
    // The edges stepped left of one before them, recorded in list order; past the record's
    // room its last slot holds the latest.
    uint32_t inverted = 0;
    // The crossings' colour code writes through pointers the compiler cannot tell from
    // this context's own fields, so what the loop reads of them each edge is taken once.
    const int32_t nextRow = currentRow + 1;
    const int32_t clipLeft = clipRect.xmin, clipRight = clipRect.xmax;
    SCAN_LOOP_ASSERT(kSumShift == 0 || kSumShift == m_sumsShift);
    const SumTarget sums{m_pixelSums.data(), m_pixelsTouched.data(), m_sumsFirstPixel, m_sumsPixels};
    const int64_t fixedTarget = toFixed(nextRow);
    for (RActiveEdge* active = activeEdges; active;) {
        RActiveEdge* following = active->next;
        SCAN_LOOP_ASSERT(crossedX <= active->x && "the active edges are sorted by x");
        SCAN_LOOP_ASSERT(!active->endsBy(currentRow) && "an edge is active only on the rows it spans");
        crossedX = active->x;
        // Once the row's last span has been painted up to the clip's right edge, no crossing
        // paints anything more. Before that a crossing right of the clip still counts: one
        // under an opaque colour paints no span, yet may change a clip that a colour above
        // it shows through, and so what the last span shows.
        if constexpr (kSumShift > 0) {
            // A change at or right of the clip's right edge shows nowhere, and one left of
            // the clip shows from its left edge on.
            if (active->x < clipRight) crossEdge<kSumShift>(*active, std::max(active->x, clipLeft), sums);
        } else if (lastSpanX < clipRight) {
            crossEdge<0>(*active, active->x, sums);
        }
        if (active->endsBy(nextRow)) {
            // The row's end sets the order and the sort bounds afresh.
            retireActiveEdge(active);
            active = following;
            continue;
        }
        // The common cases are stepped here rather than through the general stepper, the
        // most common first: tested one by one, they are better foreseen than a jump table.
        if (active->stepper == RActiveEdge::kFixedCurve) {
            // A curve above scale 1 takes the first step point at or past the sub-row.
            stepCurveToRow(active->pos, active->d1, active->d2, active->stepsLeft, fixedTarget);
            active->x = roundFixed(active->pos[0]);
        } else if (active->stepper == RActiveEdge::kFixedLine) {
            active->pos[0] += active->d1[0];
            active->x = roundFixed(active->pos[0]);
        } else if (active->stepper == RActiveEdge::kVertical) {
            // x never changes.
        } else if (active->stepper == RActiveEdge::kFloatLine) {
            active->x = roundFloat(active->posF[0] + active->d1F[0] * float(nextRow - active->posF[1]));
        } else if (active->stepper == RActiveEdge::kFloatCurve) {
            stepCurveToRow(active->posF, active->d1F, active->d2F, active->stepsLeft, float(nextRow));
            active->x = roundFloat(active->posF[0]);
        } else {
            stepEdge(*active, nextRow);
        }
        // The list needs sorting for the next row only from the first edge that has stepped
        // left of one before it: the edges before it stay sorted, and so they do when
        // activation inserts edges, each between an x at or left of its own and one right.
        const int32_t x = active->x;
        if (x < maxX) [[unlikely]] {
            m_steppedBack[std::min(inverted, kSteppedBackRecord)] = active;
            ++inverted;
        } else {
            maxX = x;
        }
        // Decided at run time, written either way and counted only when wanted: a test
        // here is foreseen badly.
        SCAN_LOOP_ASSERT(size_t(slot - order) < edgeCount);
        if constexpr (kOrderWanted != 0) *slot = EdgeInOrder{maxX, active};
        slot += size_t(orderWanted);
        active = following;
    }
    m_edgesInOrder = orderWanted ? size_t(slot - order) : kNoEdgeOrder;
    const bool stepped = inverted != 0;
    needsSort = sortPending | uint8_t(stepped);
    m_sortFrom = sortPending || !stepped ? nullptr : m_steppedBack[0];
    m_sortTo = sortPending || !stepped ? nullptr : m_steppedBack[std::min(inverted - 1, kSteppedBackRecord)];
    m_steppedBackCount = sortPending || !stepped ? kNoSteppedBack : inverted;
}

void RasterContext::scanAlignedRow(bool haveEdges, int32_t nextRow) {
    setRow(currentRow >> fastPathShift);
    clearActiveColours();
    lastSpanX = clipRect.xmin;
    int32_t crossedX = INT32_MIN;
    for (RActiveEdge* active = activeEdges; active;) {
        RActiveEdge* following = active->next;
        SCAN_LOOP_ASSERT(crossedX <= active->x && "the active edges are sorted by x");
        SCAN_LOOP_ASSERT(!active->endsBy(currentRow) && "an edge is active only on the rows it spans");
        crossedX = active->x;
        if (haveEdges && lastSpanX < clipRect.xmax) crossEdge<0>(*active, active->x, SumTarget{});
        if (active->endsBy(nextRow)) removeActiveEdge(active);
        active = following;
    }
    if (haveEdges) {
        flushSpan(clipRect.xmax);
        paintHeldSpan();
    }
    clearActiveColours();
}

// The visible colours at the scan position, top first, ending with the first opaque
// one: clip colours are never painted, and a clipped colour shows only where every
// clip of its chain is inside.
int RasterContext::gatherStack(RColor** stack, int capacity) const {
    int count = 0;
    for (RColor* colour = activeColourHead; colour; colour = colour->activeNext) {
        if (colour->kind == RColor::kClip) continue;
        bool clippedAway = false;
        for (RColor* clip = colour->firstClip(); clip; clip = clip->firstClip()) {
            if (clip->insideCount == 0) {
                clippedAway = true;
                break;
            }
        }
        if (clippedAway) continue;
        if (count < capacity)
            stack[count++] = colour;
        else
            stack[capacity - 1] = colour;
        if (colour->blendMode == 0) break;
    }
    return count;
}

// Every colour the paint's edges show is a plain opaque solid: no pixel row can turn out
// not to be plain, and its spans need no keeping past their sums.
bool RasterContext::showsOnlyPlainSolids() const {
    if (activeEdges || !rowBuckets) return false;
    for (const RColor* colour : m_bucketedColours)
        if (!(colour->isOpaque() && isPlainOpaqueSolid(*colour))) return false;
    return true;
}

// In a paint of opaque plain solids alone, the spans go straight into the pixels' sums,
// inline in the scans; every other span takes the full flush.
[[gnu::always_inline]] inline void RasterContext::flushSpan(int32_t x) {
    // Rows of aligned edges alone are scanned at scale one, painted as they go.
    if (!m_spansOnlySummed || aaScale == 1) return flushKeptSpan(x);
    x = std::clamp(x, clipRect.xmin, clipRect.xmax);
    const int32_t from = lastSpanX;
    if (x <= from) return;
    lastSpanX = x;
    // The top colour is the whole stack, or none shows.
    RColor* top = activeColourHead;
    SCAN_LOOP_ASSERT(!top || (top == m_firstOpaque && isPlainOpaqueSolid(*top)));
    addSpanToPixelSums(from, packedLanes(top ? top->color : RGBI{}));
}

// Most spans of an anti-aliased plain row show one plain opaque solid: they are
// recorded here, and every other span takes the full flush.
void RasterContext::flushKeptSpan(int32_t x) {
    x = std::clamp(x, clipRect.xmin, clipRect.xmax);
    const int32_t from = lastSpanX;
    if (x <= from) return;
    lastSpanX = x;
    RColor* top = activeColourHead;
    if (aaScale > 1 && m_rowIsPlain && top && top == m_firstOpaque && isPlainOpaqueSolid(*top)) {
        recordDeferredSpan(from, x, top);
        return;
    }
    flushStackSpan(from, x);
}

[[gnu::noinline]] void RasterContext::flushStackSpan(int32_t from, int32_t x) {
    RColor* stack[256];
    if (aaScale == 1) {
        const int capacity = fastPathShift ? maxStackDepth : 255;
        RColor** gathered = m_scaleOneStacks[m_heldStack ^ 1];
        const int count = gatherStack(gathered, capacity);
        if (m_heldCount >= 0 && m_heldTo == from && count == m_heldCount &&
            sameStack(gathered, m_scaleOneStacks[m_heldStack], count)) {
            m_heldTo = x;
            return;
        }
        paintHeldSpan();
        m_heldStack ^= 1;
        m_heldFrom = from;
        m_heldTo = x;
        m_heldCount = count;
    } else if (activeColourHead && activeColourHead == m_firstOpaque) {
        // An opaque top colour is the whole stack.
        stack[0] = activeColourHead;
        recordSpan(from, x, stack, 1);
    } else {
        const int count = gatherStack(stack, maxStackDepth);
        recordSpan(from, x, stack, count);
    }
}

void RasterContext::paintHeldSpan() {
    if (m_heldCount < 0) return;
    paintSpanAtScaleOne(m_heldFrom, m_heldTo, m_scaleOneStacks[m_heldStack], m_heldCount);
    m_heldCount = -1;
}

void RasterContext::paintSpanAtScaleOne(int32_t x0, int32_t x1, RColor** stack, int count) {
    if (fastPathShift) {
        x0 >>= fastPathShift;
        x1 >>= fastPathShift;
    }
    x0 = std::max(x0, targetRect.xmin);
    x1 = std::min(x1, targetRect.xmax);
    if (x1 <= x0 || count == 0) return;
    if (count == 1 && stack[0]->isOpaque()) {
        stack[0]->paintRun(stack[0], x0, x1, 0);
    } else {
        paintStack(x0, x1, stack, count);
    }
}

void RasterContext::startRunList() {
    m_subRowsScanned = 0;
    if (++m_rowGeneration == 0) {
        std::fill(std::begin(m_keptStacks), std::end(m_keptStacks), KeptStackSlot{});
        m_rowGeneration = 1;
    }
    m_rowIsPlain = (pixelFormat == kPixelFormat32Opaque || pixelFormat == kPixelFormat32Alpha) &&
                   !(linearLightAA && aaScale >= 8);
    m_spanStacks.clear();
    m_stackColours.clear();
    m_deferredColours.clear();
    m_spansOnlySummed = m_rowIsPlain && m_onlyPlainSolids;
    if (m_rowIsPlain) {
        const int32_t shift = subPixelShift(aaScale);
        m_sumsShift = shift;
        m_sumsFirstPixel = clipRect.xmin >> shift;
        m_sumsPixels = (clipRect.xmax >> shift) - m_sumsFirstPixel;
        // A span ending at the clip's right edge reaches the two entries past the last
        // pixel.
        if (m_pixelSums.size() < size_t(m_sumsPixels) + 2) {
            m_pixelSums.resize(size_t(m_sumsPixels) + 2);
            m_pixelsTouched.resize(size_t(m_sumsPixels) / 64 + 1);
        }
    }
}

// [x, infinity) gives its pixel the columns from x on and every pixel right of it all
// s, so a sub-row whose spans show v0, v1, ... from x0 = xmin, x1, ... is v0 from x0 on,
// plus (v1 - v0) from x1 on, ..., less the last from xmax on: one step where two spans
// meet, the columns from x on at x's pixel and those left of x at the next, which the
// pixels right of it take over through the running sum. The packed differences wrap,
// and the sums come out exact all the same. Only x's pixel is marked: a stretch written
// from the sums reaches one pixel past its last mark.
[[gnu::always_inline]] inline void RasterContext::addSpanToPixelSums(int32_t x0, uint64_t value) {
    if (value == m_spanValueBefore) return;
    const uint64_t change = value - m_spanValueBefore;
    m_spanValueBefore = value;
    const int32_t shift = m_sumsShift;
    const int32_t pixel = (x0 >> shift) - m_sumsFirstPixel;
    SCAN_LOOP_ASSERT(0 <= pixel && pixel <= m_sumsPixels);
    const uint64_t left = change * uint64_t(x0 & (aaScale - 1));
    m_pixelSums[size_t(pixel)] += (change << shift) - left;
    m_pixelSums[size_t(pixel) + 1] += left;
    m_pixelsTouched[size_t(pixel) >> 6] |= uint64_t(1) << (pixel & 63);
}

template <int kSumShift>
[[gnu::always_inline]] inline void RasterContext::addChangeToPixelSums(const SumTarget& target, int32_t x,
                                                                       uint64_t change) {
    const int32_t pixel = (x >> kSumShift) - target.firstPixel;
    SCAN_LOOP_ASSERT(0 <= pixel && pixel <= target.pixels);
    const uint64_t left = change * uint64_t(x & ((1 << kSumShift) - 1));
    uint64_t* const at = target.sums + size_t(pixel);
    at[0] += (change << kSumShift) - left;
    at[1] += left;
    target.touched[size_t(pixel) >> 6] |= uint64_t(1) << (pixel & 63);
}

// A row found not to be plain is resolved through runs: the sums of its spans so far
// are let go.
void RasterContext::dropPixelSums() {
    uint64_t* touched = m_pixelsTouched.data();
    const size_t words = size_t(m_sumsPixels) / 64 + 1;
    for (size_t word = 0; word < words; ++word) {
        for (uint64_t bits = touched[word]; bits; bits &= bits - 1) {
            const size_t pixel = word * 64 + size_t(std::countr_zero(bits));
            m_pixelSums[pixel] = m_pixelSums[pixel + 1] = 0;
        }
        touched[word] = 0;
    }
}

bool RasterContext::sameColours(const RSpanStack& a, const RSpanStack& b) const {
    if (a.count != b.count) return false;
    RColor* const* first = coloursOf(a);
    RColor* const* second = coloursOf(b);
    for (int i = 0; i < a.count; ++i)
        if (first[i] != second[i]) return false;
    return true;
}

// Keeps a copy of the stack for the row with the flags of the runs it will reach. A
// span showing the stack that the sub-row above shows where the span begins shares its
// copy, so that runs whose sub-rows agree see one stack.
uint32_t RasterContext::keepStack(int32_t x0, RColor* const* stack, int count) {
    if (count == 0) return keepNewStack(x0, stack, count);
    // A stack is kept once per row, wherever it shows, found through its colours'
    // addresses mixed: colours lie in their arena a fixed size apart, which a slot taken
    // from the low address bits would map onto a fraction of the table.
    uint64_t mixed = 0;
    for (int i = 0; i < count; ++i)
        mixed = (mixed ^ uint64_t(reinterpret_cast<uintptr_t>(stack[i]))) * 0x9E3779B97F4A7C15ull;
    KeptStackSlot& slot = m_keptStacks[(mixed >> 32) % kKeptStackSlots];
    if (slot.top == stack[0] && slot.row == m_rowGeneration) {
        const RSpanStack& kept = m_spanStacks[slot.index];
        if (kept.count == count && std::equal(stack + 1, stack + count, coloursOf(kept) + 1))
            return slot.index;
    }
    const uint32_t index = keepNewStack(x0, stack, count);
    slot = KeptStackSlot{stack[0], m_rowGeneration, index};
    return index;
}

uint32_t RasterContext::keepNewStack(int32_t x0, RColor* const* stack, int count) {
    // Checked first: the stacks of the spans above are kept once the row is not plain.
    // A stack found above or in the row's table was plain when kept, so the check
    // changes nothing for it.
    if (m_rowIsPlain && !isPlainStack(stack, count)) {
        m_rowIsPlain = false;
        dropPixelSums();
        keepDeferredStacks();
    }
    if (m_subRowsScanned > 0) {
        const RSubRowSpan* above = m_subRowSpans[m_subRowsScanned - 1].data();
        size_t cursor = m_aboveCursor;
        while (above[cursor].x1 <= x0) ++cursor;
        m_aboveCursor = cursor;
        // A deferred span above has no stack to share: this one is kept anew, alike.
        const uint32_t index = above[cursor].stack;
        const RSpanStack* candidate = index & kDeferredStack ? nullptr : &m_spanStacks[index];
        if (candidate && candidate->count == count) {
            RColor* const* colours = coloursOf(*candidate);
            int i = 0;
            while (i < count && colours[i] == stack[i]) ++i;
            if (i == count) return index;
        }
    }
    uint8_t nonSolid = 0, complex = 0, layered = 0;
    for (int i = 0; i < count; ++i) {
        const RColor* colour = stack[i];
        if (colour->kind != RColor::kSolid) nonSolid = 1;
        if (colour->blendMode != 0) {
            complex = 1;
            if (colour->kind == RColor::kSubpixelGlyphs || colour->layerGroups) layered = nonSolid = 1;
        }
    }
    // Filled in place: a stack record assembled aside and copied in costs more than the
    // rest of keeping it.
    RSpanStack& kept = m_spanStacks.emplace_back();
    kept.firstColour = uint32_t(m_stackColours.size());
    kept.count = uint8_t(count);
    kept.nonSolid = nonSolid;
    kept.complex = complex;
    kept.layered = layered;
    kept.hasSample = 0;
    kept.sample = RGBI{};
    if (count == 1 && !nonSolid && !complex) {
        // One opaque solid: its sample is its colour.
        kept.sample = stack[0]->color;
        kept.sample.alpha = 255;
        kept.hasSample = 1;
    }
    m_stackColours.insert(m_stackColours.end(), stack, stack + count);
    return uint32_t(m_spanStacks.size() - 1);
}

[[gnu::always_inline]] inline bool RasterContext::spanShows(const RSubRowSpan& span, RColor* const* stack,
                                                            int count) const {
    if (span.stack & kDeferredStack)
        return count == 1 && m_deferredColours[span.stack & ~kDeferredStack] == stack[0];
    const RSpanStack& kept = m_spanStacks[span.stack];
    return kept.count == count && sameStack(stack, coloursOf(kept), count);
}

[[gnu::always_inline]] inline void RasterContext::recordSpan(int32_t x0, int32_t x1, RColor** stack,
                                                             int count) {
    SCAN_LOOP_ASSERT(liesInClipRow(x0, x1));
    std::vector<RSubRowSpan>& spans = m_subRowSpans[m_subRowsScanned];
    SCAN_LOOP_ASSERT(x0 == (spans.empty() ? clipRect.xmin : spans.back().x1) &&
                     "a sub-row's spans partition the clip row");
    if (spans.empty()) {
        m_aboveCursor = 0;
    } else if (spanShows(spans.back(), stack, count)) {
        spans.back().x1 = x1;
        return;
    }
    const uint32_t kept = keepStack(x0, stack, count);
    spans.push_back(RSubRowSpan{x1, kept});
    if (m_rowIsPlain) {
        // Written without branches, an empty stack showing zeros.
        RSpanStack& shown = m_spanStacks[kept];
        addSpanToPixelSums(x0, packedLanes(shown.hasSample ? shown.sample : sampleStack(shown, 0)));
    }
}

// A span of one opaque plain solid in a plain row: its pixels' sums are all the row
// needs of it while the row stays plain.
[[gnu::always_inline]] inline void RasterContext::recordDeferredSpan(int32_t x0, int32_t x1, RColor* colour) {
    SCAN_LOOP_ASSERT(liesInClipRow(x0, x1));
    std::vector<RSubRowSpan>& spans = m_subRowSpans[m_subRowsScanned];
    SCAN_LOOP_ASSERT(x0 == (spans.empty() ? clipRect.xmin : spans.back().x1) &&
                     "a sub-row's spans partition the clip row");
    if (spans.empty()) {
        m_aboveCursor = 0;
    } else if (spanShows(spans.back(), &colour, 1)) {
        spans.back().x1 = x1;
        return;
    }
    spans.push_back(RSubRowSpan{x1, kDeferredStack | uint32_t(m_deferredColours.size())});
    m_deferredColours.push_back(colour);
    addSpanToPixelSums(x0, packedLanes(colour->color));
}

// The stacks of the deferred spans, kept as they would have been when recorded: sub-row
// by sub-row from the left, the sub-row being scanned included.
void RasterContext::keepDeferredStacks() {
    if (m_deferredColours.empty()) return;
    const int scanning = m_subRowsScanned;
    for (int subRow = 0; subRow <= scanning; ++subRow) {
        m_subRowsScanned = subRow;
        m_aboveCursor = 0;
        int32_t x0 = clipRect.xmin;
        for (RSubRowSpan& span : m_subRowSpans[subRow]) {
            if (span.stack & kDeferredStack) {
                RColor* colour = m_deferredColours[span.stack & ~kDeferredStack];
                span.stack = keepStack(x0, &colour, 1);
            }
            x0 = span.x1;
        }
    }
    m_subRowsScanned = scanning;
    m_deferredColours.clear();
}

// The runs of the finished pixel row: wherever any sub-row's span ends, a run ends, and
// each run takes over every sub-row the stack of the span that covers it. A run's
// stacks differ when some sub-row shows other colours than the first.
void RasterContext::buildRuns() {
    runList = nullptr;
    SCAN_LOOP_ASSERT(m_deferredColours.empty() && "a row resolved through runs keeps every stack");
    const int subRows = m_subRowsScanned;
    if (subRows == 0) return;
    const RSubRowSpan* next[kMaxAntialiasScale];
    for (int j = 0; j < subRows; ++j) next[j] = m_subRowSpans[j].data();
    RSpanStack* stacks = m_spanStacks.data();
    RRun** link = &runList;
    for (int32_t x = clipRect.xmin; x < clipRect.xmax;) {
        int32_t end = next[0]->x1;
        for (int j = 1; j < subRows; ++j) end = std::min(end, next[j]->x1);
        auto* run = static_cast<RRun*>(runAllocator->allocate());
        if (!run) break;
        run->next = nullptr;
        run->x0 = x;
        run->x1 = end;
        run->subRows = subRows;
        run->differs = run->hasSum = 0;
        RSpanStack** runStacks = run->stacks();
        RSpanStack* first = &stacks[next[0]->stack];
        uint8_t nonSolid = first->nonSolid, complex = first->complex, layered = first->layered;
        uint8_t hasGap = first->count == 0, differs = 0;
        runStacks[0] = first;
        if (next[0]->x1 == end) ++next[0];
        for (int j = 1; j < subRows; ++j) {
            RSpanStack* stack = &stacks[next[j]->stack];
            runStacks[j] = stack;
            nonSolid |= stack->nonSolid;
            complex |= stack->complex;
            layered |= stack->layered;
            hasGap |= uint8_t(stack->count == 0);
            if (stack != first && !differs) differs = !sameColours(*stack, *first);
            if (next[j]->x1 == end) ++next[j];
        }
        run->nonSolid = nonSolid;
        run->complex = complex;
        run->layered = layered;
        run->hasGap = hasGap;
        run->differs = differs;
        *link = run;
        link = &run->next;
        x = end;
    }
}

// Whether the stack paints the same pixel whichever way its run is resolved: plain
// solids over an opaque solid whose span painter writes its own colour, so a covered
// run paints exactly the average of its samples.
bool RasterContext::isPlainStack(RColor* const* stack, int count) {
    if (count == 0) return true;
    for (int i = 0; i < count; ++i) {
        const RColor* colour = stack[i];
        if (colour->kind != RColor::kSolid || colour->blendMode >= kBlendLayer || colour->layerGroups)
            return false;
    }
    const RColor* bottom = stack[count - 1];
    if (bottom->blendMode != 0 || bottom->color.alpha != 255) return false;
    return count > 1 || !bottom->isOpaque() || bottom->solidWord() == bottom->color.toWord();
}

// Resolves a pixel row whose stacks are all plain: every pixel is the sum of its
// samples divided by s x s, whether a run covers it or ends in it, so the sub-rows'
// spans were summed straight into the pixels as they were recorded (addSpanToPixelSums),
// the spans' insides through a running difference, and the row is written in one pass.
// Within each word of the touched marks the pixels from the first touched one to the one
// after the last (out to whole groups of eight) are written from their sums, with no branch on
// where the touched ones lie (the clusters an edge's crossings leave are too short and
// too many for branches to foresee); the pixels between two such stretches, however
// many words of marks they span, are one run of the inside sum.
template <int k>
void RasterContext::resolvePlainRow() {
    setRow(currentRow >> k);
    const int32_t firstPixel = clipRect.xmin >> k;
    const int32_t pixels = (clipRect.xmax >> k) - firstPixel;
    SCAN_LOOP_ASSERT(firstPixel == m_sumsFirstPixel && pixels == m_sumsPixels);
    uint64_t* sums = m_pixelSums.data();
    uint64_t* touched = m_pixelsTouched.data();
    uint8_t* first = rowPointer ? rowPointer + int64_t(xOffset + firstPixel) * 4 : nullptr;
    const uint8_t* end = pixelEnd32();
    const int32_t room = !first || first >= end ? 0 : int32_t(std::min<int64_t>((end - first) / 4, pixels));
    const bool blends = readBackTarget;
    // The pixel of summed lanes divided by s x s, each lane kept to 8 bits, as a word. No
    // lane's sum reaches 256 x s x s, so each lane divided fits its byte.
    auto averageWord = [](uint64_t sum) {
#if defined(__SSE2__)
        const __m128i lanes = _mm_srli_epi16(_mm_cvtsi64_si128(int64_t(sum)), 2 * k);
        return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(lanes, lanes)));
#else
        uint64_t lanes = (sum >> (2 * k)) & 0x00FF00FF00FF00FFull;
        lanes = (lanes | (lanes >> 8)) & 0x0000FFFF0000FFFFull;
        return uint32_t(lanes | (lanes >> 16));
#endif
    };
    // The alpha lane's sum of a pixel every sample of which is opaque.
    constexpr uint64_t kOpaqueAlphaSum = uint64_t(255) << (2 * k);
    // Writes the pixel whose samples sum to `sum`, as an anti-aliased pixel is written.
    auto write = [&](int32_t i, uint64_t sum) {
        if ((sum >> 48) == kOpaqueAlphaSum) {
            const uint32_t word = averageWord(sum);
            if (i < room) std::memcpy(first + 4 * i, &word, 4);
            return;
        }
        if ((sum >> 48) == 0) {
            if (!blends && i < room) std::memset(first + 4 * i, 0, 4);
            return;
        }
        const uint32_t word = averageWord(sum);
        if ((word >> 24) == 255 || !blends) {
            if (i < room) std::memcpy(first + 4 * i, &word, 4);
        } else {
            writePixel(*this, firstPixel + i, RGBI::fromWord(word));
        }
    };
    // Writes the pixels [from, to), which all take the inside sum.
    auto writeRun = [&](int32_t from, int32_t to, uint64_t inside) {
        const uint32_t value = averageWord(inside);
        if ((inside >> 48) != 0 && ((value >> 24) == 255 || !blends)) {
            for (int32_t p = from, stop = std::min(to, room); p < stop; ++p)
                std::memcpy(first + 4 * p, &value, 4);
        } else {
            for (int32_t p = from; p < to; ++p) write(p, inside);
        }
    };
    uint64_t inside = 0;
    // Writes the pixels [from, to) from their sums one at a time, clearing the sums.
    auto writeEach = [&](int32_t from, int32_t to) {
        for (int32_t p = from; p < to; ++p) {
            inside += sums[p];
            write(p, inside);
            sums[p] = 0;
        }
    };
    // Writes the pixels [from, to) from their sums, each in turn, whether or not it was
    // touched (an untouched pixel's sums are zero, so it takes the inside sum): eight at
    // a time, packed in two stores, while all eight are opaque. A lane of a pixel's
    // average is 255 only where its sum is the opaque sum, which no sum exceeds.
    auto writeSummed = [&](int32_t from, int32_t to) {
        int32_t p = from;
#if defined(__SSE2__)
        if (to <= room) {
            const __m128i alphas = _mm_set1_epi32(int32_t(0xFF000000u));
            const __m128i zero = _mm_setzero_si128();
            // Both lanes' high half, the running sum through the pair's second pixel.
            auto last = [](__m128i pair) { return _mm_shuffle_epi32(pair, 0xEE); };
            __m128i before = _mm_set1_epi64x(int64_t(inside));
            for (; p + 8 <= to; p += 8) {
                // The running sums of the group's pairs, then of the whole group apart
                // from the sum before it, so that the next group waits on one addition.
                __m128i* at = reinterpret_cast<__m128i*>(sums + p);
                __m128i pair[4];
                for (int j = 0; j < 4; ++j) {
                    const __m128i d = _mm_loadu_si128(at + j);
                    pair[j] = _mm_add_epi64(d, _mm_slli_si128(d, 8));
                }
                const __m128i firstTwo = _mm_add_epi64(last(pair[0]), last(pair[1]));
                const __m128i firstThree = _mm_add_epi64(firstTwo, last(pair[2]));
                pair[1] = _mm_add_epi64(pair[1], last(pair[0]));
                pair[2] = _mm_add_epi64(pair[2], firstTwo);
                pair[3] = _mm_add_epi64(pair[3], firstThree);
                const __m128i group = last(pair[3]);
                for (int j = 0; j < 4; ++j) pair[j] = _mm_srli_epi16(_mm_add_epi64(pair[j], before), 2 * k);
                const __m128i firstFour = _mm_packus_epi16(pair[0], pair[1]);
                const __m128i lastFour = _mm_packus_epi16(pair[2], pair[3]);
                const __m128i bothAlphas = _mm_and_si128(_mm_and_si128(firstFour, lastFour), alphas);
                if (_mm_movemask_epi8(_mm_cmpeq_epi32(bothAlphas, alphas)) != 0xFFFF) {
                    // The sums stay in place until the eight are written, so that the
                    // rare group that is not all opaque reads them again.
                    inside = uint64_t(_mm_cvtsi128_si64(before));
                    writeEach(p, p + 8);
                    before = _mm_set1_epi64x(int64_t(inside));
                    continue;
                }
                _mm_storeu_si128(reinterpret_cast<__m128i*>(first + 4 * p), firstFour);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(first + 4 * p + 16), lastFour);
                for (int j = 0; j < 4; ++j) _mm_storeu_si128(at + j, zero);
                before = _mm_add_epi64(before, group);
            }
            inside = uint64_t(_mm_cvtsi128_si64(before));
        }
#endif
        writeEach(p, to);
    };
    // A word's stretch reaches out to whole groups of eight, which untouched pixels fill
    // as the run would, and takes in the pixel past its last mark, which the mark's
    // columns left of its change reach.
    int32_t i = 0;  // the first pixel not yet written
    const int32_t words = (pixels + 63) >> 6;
    for (int32_t word = 0; word < words; ++word) {
        const uint64_t bits = touched[word];
        if (!bits) continue;
        touched[word] = 0;
        const int32_t base = word << 6;
        const int32_t from = std::max(i, base + (std::countr_zero(bits) & ~7));
        if (from >= pixels) break;
        const int32_t stop = std::min(pixels, base + ((64 - std::countl_zero(bits) + 8) & ~7));
        if (from > i) writeRun(i, from, inside);
        writeSummed(from, stop);
        i = stop;
    }
    if (pixels > i) writeRun(i, pixels, inside);
    sums[pixels] = sums[pixels + 1] = 0;
    touched[pixels >> 6] = 0;
}

template void RasterContext::resolvePlainRow<1>();
template void RasterContext::resolvePlainRow<2>();
template void RasterContext::resolvePlainRow<3>();
template void RasterContext::resolvePlainRow<4>();

RGBI RasterContext::sampleStack(RSpanStack& stack, int32_t pixel) {
    const int count = stack.count;
    if (count == 0) return RGBI{};
    if (stack.hasSample) return stack.sample;
    RColor* const* colours = coloursOf(stack);
    const uint32_t key = (uint32_t(pixel) & 0xFFFF) | (uint32_t(pixelRow) << 16);
    auto fetch = [&](RColor* colour) {
        // A solid colour's pixel is its colour everywhere.
        if (colour->kind == RColor::kSolid) return colour->color;
        if (colour->cachedPixel != key) {
            colour->fetchPixel(colour, pixel);
            colour->cachedPixel = key;
        }
        return colour->color;
    };
    RColor* bottom = colours[count - 1];
    RGBI value = fetch(bottom);
    if (count == 1 && bottom->blendMode == 0 && bottom->kind != RColor::kErase) value.alpha = 255;
    for (int i = count - 2; i >= 0; --i) value = compositeOver(fetch(colours[i]), value);
    if (!stack.nonSolid) {
        stack.sample = value;
        stack.hasSample = 1;
    }
    return value;
}

// The sum over the run's sub-rows of the composited stack at one pixel.
RGBI RasterContext::sampleRun(RRun* run, int32_t pixel) {
    // A run of plain solids has one sum at every pixel.
    if (run->hasSum) return run->sum;
    uint32_t blue = 0, green = 0, red = 0, alpha = 0;
    auto add = [&](RGBI value, uint32_t times) {
        blue += value.blue * times;
        green += value.green * times;
        red += value.red * times;
        alpha += value.alpha * times;
    };
    const bool linearLight = linearLightAA && aaScale >= 8;
    RSpanStack* const* stacks = run->stacks();
    auto sampleSubRow = [&](int subRow) {
        RGBI value;
        RSpanStack& stack = *stacks[subRow];
        if (run->layered) {
            composeStack(pixel, pixel + 1, coloursOf(stack), stack.count, &value);
        } else {
            value = sampleStack(stack, pixel);
        }
        return linearLight ? toLinearLight(value) : value;
    };
    if (!run->differs) {
        add(sampleSubRow(0), uint32_t(run->subRows));
    } else {
        for (int subRow = 0; subRow < run->subRows; ++subRow) {
            if (stacks[subRow]->count) add(sampleSubRow(subRow), 1);
        }
    }
    const RGBI sum{uint16_t(blue), uint16_t(green), uint16_t(red), uint16_t(alpha)};
    if (!run->nonSolid && !linearLight) {
        run->sum = sum;
        run->hasSum = 1;
    }
    return sum;
}

// Resolves the finished pixel row at scale 2^k: pixels wholly inside a run whose stack
// is the same on every sub-row are painted by span painters; only pixels at run ends
// are summed per sub-sample and averaged.
template <int k>
void RasterContext::resolveRow() {
    constexpr int32_t s = 1 << k;
    buildRuns();
    setRow(currentRow >> k);
    CoverageAccumulator accumulator;
    accumulator.target = this;
    accumulator.x = kNoPixel;
    accumulator.xMin = clipRect.xmin >> k;
    accumulator.xMax = clipRect.xmax >> k;
    // The sub-samples of accumulator.x summed so far: `weight` columns of each of the
    // run's sub-rows. They never exceed the pixel's, so the sums stay within 16 bits.
    int32_t coverage = 0;
    auto accumulate = [&](int32_t pixel, RRun* run, uint32_t weight) {
        const RGBI sample = sampleRun(run, pixel);
        if (pixel != accumulator.x) {
            if (accumulator.x != kNoPixel) flushCoveragePixel(accumulator);
            accumulator.x = pixel;
            coverage = 0;
        }
        SCAN_LOOP_ASSERT(accumulator.xMin <= pixel && pixel < accumulator.xMax);
        coverage += int32_t(weight) * run->subRows;
        SCAN_LOOP_ASSERT(coverage <= fullCoverage(s) && "a pixel's coverage stays within its sub-samples");
        RGBI& sum = accumulator.sum;
        sum.blue = uint16_t(sum.blue + sample.blue * weight);
        sum.green = uint16_t(sum.green + sample.green * weight);
        sum.red = uint16_t(sum.red + sample.red * weight);
        sum.alpha = uint16_t(sum.alpha + sample.alpha * weight);
    };
    RGBI chunk[kChunkPixels];
    const bool linearLight = linearLightAA && k >= 3;
    for (RRun* run = runList; run; run = run->next) {
        SCAN_LOOP_ASSERT(liesInClipRow(run->x0, run->x1) && run->endsWhereNextBegins() &&
                         "the runs partition the clip row");
        SCAN_LOOP_ASSERT(run->subRows <= s);
        if (run->subRows == 0) continue;
        int32_t p0 = run->x0 >> k;
        const int32_t f0 = run->x0 & (s - 1);
        const int32_t p1 = run->x1 >> k;
        const int32_t f1 = run->x1 & (s - 1);
        if (p0 == p1) {
            accumulate(p1, run, uint32_t(f1 - f0));
            continue;
        }
        if (f0 > 0) {
            accumulate(p0, run, uint32_t(s - f0));
            ++p0;
        }
        if (p1 > p0) {
            const bool covered = !run->differs && run->subRows == s && !run->hasGap;
            if (covered) {
                const int count = run->stacks()[0]->count;
                RColor* const* stack = coloursOf(*run->stacks()[0]);
                if (count == 1 && stack[0]->isOpaque()) {
                    stack[0]->paintRun(stack[0], p0, p1, 0);
                } else if (count > 0) {
                    paintStack(p0, p1, stack, count);
                }
            } else {
                const bool blended = run->subRows < s || run->complex || run->hasGap;
                for (int32_t x = p0; x < p1; x += kChunkPixels) {
                    const int32_t n = std::min(p1 - x, kChunkPixels);
                    for (int32_t i = 0; i < n; ++i) {
                        if (i > 0 && !run->nonSolid) {
                            chunk[i] = chunk[0];
                            continue;
                        }
                        const RGBI sum = sampleRun(run, x + i);
                        chunk[i] = linearLight ? linearCoverageAverage(sum, k)
                                               : RGBI{uint16_t(sum.blue >> k), uint16_t(sum.green >> k),
                                                      uint16_t(sum.red >> k), uint16_t(sum.alpha >> k)};
                    }
                    if (blended)
                        writeRunBlended(*this, x, x + n, chunk);
                    else
                        writeRun(*this, x, x + n, chunk, 0);
                }
            }
        }
        if (f1 > 0) accumulate(p1, run, uint32_t(f1));
    }
    if (accumulator.x != kNoPixel) flushCoveragePixel(accumulator);
}

template void RasterContext::resolveRow<1>();
template void RasterContext::resolveRow<2>();
template void RasterContext::resolveRow<3>();
template void RasterContext::resolveRow<4>();

}  // namespace render

namespace render {

// Counts, per colour, the crossings of the horizontal ray from the point to the right
// by the rules of the edges' fills: the point is inside a colour whose count ends up
// non-zero.
bool hitTestEdges(const REdge* edges, RColor* colours, Zunder::SPOINT point) {
    bool crossed = false;
    for (const REdge* edge = edges; edge; edge = edge->next) {
        if (edge->y1 > point.y || point.y >= edge->y2 || !edge->colour1) continue;
        Zunder::CURVE curve;
        if (edge->isLine) {
            curve.setLine({edge->x1, edge->y1}, {edge->x2, edge->y2});
        } else {
            curve.set({edge->x1, edge->y1}, {edge->cx, edge->cy}, {edge->x2, edge->y2});
        }
        for (uint16_t crossings = curve.countCrossings(point, 0); crossings > 0; --crossings) {
            crossed = true;
            if (edge->fillRule == REdge::kNonZeroWinding) {
                edge->colour1->insideCount = int8_t(edge->colour1->insideCount + edge->direction);
            } else {
                edge->colour1->insideCount = int8_t(edge->colour1->insideCount ^ 1);
                if (edge->fillRule == REdge::kTwoColours && edge->colour2)
                    edge->colour2->insideCount = int8_t(edge->colour2->insideCount ^ 1);
            }
        }
    }
    if (!crossed || !colours) return false;
    bool inside = false;
    for (RColor* colour = colours; colour; colour = colour->nextInShape) {
        inside = inside || colour->insideCount != 0;
        colour->insideCount = 0;
    }
    return inside;
}

}  // namespace render
