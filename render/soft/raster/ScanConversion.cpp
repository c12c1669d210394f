// Scan conversion: edges wait in row buckets until their first row, then live as
// active edges sorted by x. Each (sub-)row is scanned left to right; at every crossing
// the colours the edge bounds are entered or left, the colours the scan stands inside
// are kept in descending order key (top layer first), and whenever the visible top of
// that list changes the span since the last change is emitted. At scale 1 a span is
// painted at once; above it the visible stacks of all sub-rows are gathered in runs
// and each pixel row is resolved with fractional coverage at the run ends.

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "base/geom/CURVE.h"
#include "render/bitmaps/Canvas.h"
#include "render/soft/fills/RColor.h"
#include "render/soft/raster/BlendModes.h"
#include "render/soft/raster/BlockAllocator.h"
#include "render/soft/raster/FixedPoint.h"
#include "render/soft/raster/LayerGroupStack.h"
#include "render/soft/raster/PixelOutput.h"
#include "render/soft/raster/RasterContext.h"
#include "render/soft/raster/RasterGlobals.h"
#include "render/soft/raster/ScanLoopChecks.h"

namespace render {

namespace {

constexpr int32_t kNoPixel = -32000;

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

void clearCopiesAlongClipChain(RColor* colour) {
    for (int guard = 0; colour && guard < 64; ++guard) {
        colour->clearThreadCopies();
        colour = colour->firstClip();
    }
}

}  // namespace

void RasterContext::insertEdges(REdge* edges, bool resetCopies) {
    if (!edges || !rowBuckets || (canvas && canvas->getGPUSurface())) return;
    for (REdge* edge = edges; edge; edge = edge->next) {
        if (resetCopies) {
            for (RColor* colour : {edge->colour1, edge->colour2}) {
                if (!colour) continue;
                colour->clearThreadCopies();
                clearCopiesAlongClipChain(colour->firstClip());
            }
        }
        if (!edge->colour1) {
            m_resourceLimitHit = true;
            break;
        }
        if (edge->y1 <= clipRect.ymax && edge->y2 > clipRect.ymin) {
            const int32_t bucket = std::min(std::max(edge->y1 - clipRect.ymin, 0), rowCount - 1);
            edge->bucketNext = rowBuckets[bucket];
            rowBuckets[bucket] = edge;
            edgeTop = std::min(edgeTop, edge->y1);
            edgeBottom = std::max(edgeBottom, edge->y2);
            edgeLeft = std::min({edgeLeft, edge->x1, edge->x2, edge->cx});
            edgeRight = std::max({edgeRight, edge->x1, edge->x2, edge->cx});
        }
    }
    hasEdges = 1;
    isEmpty = 0;
}

bool RasterContext::isEdgeInBucket(const REdge* edge) const {
    if (!rowBuckets || edge->y1 < clipRect.ymin || edge->y1 > clipRect.ymax) return false;
    for (const REdge* listed = rowBuckets[edge->y1 - clipRect.ymin]; listed; listed = listed->bucketNext)
        if (listed == edge) return true;
    return false;
}

uint8_t RasterContext::classifyEdge(const REdge& edge, const RColor* colour1) const {
    const int32_t mask = aaScale - 1;
    const bool startInside = edge.y1 >= clipRect.ymin && edge.y1 < clipRect.ymax;
    const bool endInside = edge.y2 > clipRect.ymin && edge.y2 < clipRect.ymax;
    if (!edge.isLine || edge.x1 != edge.x2 || (edge.x1 & mask) || (startInside && (edge.y1 & mask)) ||
        (endInside && (edge.y2 & mask)))
        return RActiveEdge::kAntialiasedEdge;
    return colour1->kind == RColor::kClip ? RActiveEdge::kAlignedClipEdge : RActiveEdge::kAlignedEdge;
}

// Positions an active edge at row `row`. Curves are stepped by forward differences,
// two steps per row, with 1/n from the reciprocal tables.
void RasterContext::setUpActiveEdge(RActiveEdge& active, const REdge& edge, int32_t row) {
    active.yEnd = edge.y2;
    active.direction = edge.direction;
    active.fillRule = edge.fillRule;
    const int32_t dy = edge.y2 - edge.y1;
    if (edge.isLine) {
        if (floatEdges) {
            const float slope = dy ? float(edge.x2 - edge.x1) / float(dy) : float(edge.x2 - edge.x1);
            active.posF[0] = float(edge.x1);
            active.posF[1] = float(edge.y1);
            active.d1F[0] = slope;
            active.stepper = slope == 0 ? RActiveEdge::kVertical : RActiveEdge::kFloatLine;
            active.x = int32_t(lrintf(float(edge.x1) + float(row - edge.y1) * slope));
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
        active.x = int32_t(lrintf(active.posF[0]));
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
            const int32_t x =
                int32_t(lrintf(active.posF[0] + active.d1F[0] * float(nextRow - active.posF[1])));
            if (x != active.x) needsSort = 1;
            active.x = x;
            return;
        }
        case RActiveEdge::kFixedCurve:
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
            if (active.stepper == RActiveEdge::kFixedCurveExact && stepped && active.pos[1] != lastY) {
                const int64_t quotient = (target - lastY) * (active.pos[0] - lastX) / (active.pos[1] - lastY);
                x = lastX + std::clamp<int64_t>(quotient, INT32_MIN, INT32_MAX);
            }
            active.x = roundFixed(x);
            needsSort = 1;
            return;
        }
        case RActiveEdge::kFloatCurve:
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
            if (active.stepper == RActiveEdge::kFloatCurveExact && active.posF[1] != lastY)
                x = active.posF[0] +
                    (active.posF[0] - lastX) * (target - active.posF[1]) / (active.posF[1] - lastY);
            active.x = int32_t(lrintf(x));
            needsSort = 1;
            return;
        }
        default:
            return;
    }
}

// Activates the bucket of currentRow, positioning its edges at row `cutoff`; insertion
// into the x-sorted list starts from the previous insertion, since the edges of one
// bucket arrive close together.
void RasterContext::activateEdges(int32_t cutoff) {
    const int32_t bucket = currentRow - clipRect.ymin;
    if (bucket < 0 || bucket >= rowCount) return;
    RActiveEdge* previous = nullptr;
    for (REdge* edge = rowBuckets[bucket]; edge; edge = edge->bucketNext) {
        if (edge->y2 <= cutoff || edge->y1 == edge->y2 || !edge->colour1) continue;
        if (!edge->colour1->isPreparedFor(m_main)) continue;
        assert(edge->y1 <= currentRow && "an edge waits in the bucket of its first row, or the first bucket");
        auto* active = static_cast<RActiveEdge*>(activeEdgeAllocator->allocate());
        if (!active) break;
        active->colour1 = edge->colour1->forThread(*this);
        active->colour2 = edge->colour2 ? edge->colour2->forThread(*this) : nullptr;
        setUpActiveEdge(*active, *edge, std::max(cutoff, edge->y1));
        active->edgeClass = classifyEdge(*edge, edge->colour1);
        ++activeEdgeCount[active->edgeClass];

        RActiveEdge* after = previous;
        if (!after) {
            after = nullptr;
            for (RActiveEdge* walk = activeEdges; walk && walk->x <= active->x; walk = walk->next)
                after = walk;
        } else {
            while (after && after->x > active->x) after = after->prev;
            while (after && after->next && after->next->x <= active->x) after = after->next;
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
}

void RasterContext::sortActiveEdges() {
    if (!needsSort) return;
    needsSort = 0;
    if (!activeEdges) return;
    RActiveEdge* edge = activeEdges->next;
    while (edge) {
        RActiveEdge* following = edge->next;
        if (edge->prev && edge->prev->x > edge->x) {
            // Unlink and move back to its place.
            RActiveEdge* place = edge->prev;
            place->next = following;
            if (following) following->prev = place;
            while (place && place->x > edge->x) place = place->prev;
            if (place) {
                edge->prev = place;
                edge->next = place->next;
                place->next->prev = edge;
                place->next = edge;
            } else {
                edge->prev = nullptr;
                edge->next = activeEdges;
                activeEdges->prev = edge;
                activeEdges = edge;
            }
        }
        edge = following;
    }
}

void RasterContext::removeActiveEdge(RActiveEdge* active) {
    assert(activeEdgeCount[active->edgeClass] > 0);
    if (active->prev)
        active->prev->next = active->next;
    else
        activeEdges = active->next;
    if (active->next) active->next->prev = active->prev;
    --activeEdgeCount[active->edgeClass];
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
}

bool RasterContext::opaqueColourBefore(const RColor* stop) const {
    for (const RColor* colour = activeColourHead; colour && colour != stop; colour = colour->activeNext)
        if (colour->isOpaque()) return true;
    return false;
}

void RasterContext::insertActiveColour(RColor* colour, int32_t x) {
    colour->activeNext = colour->activePrev = nullptr;
    if (!activeColourHead) {
        flushSpan(x);
        activeColourHead = activeColourTail = colour;
        colour->insertHint = nullptr;
        return;
    }
    if (colour->order <= activeColourTail->order) {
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

void RasterContext::leaveColour(RColor* colour, int32_t x) {
    if (!opaqueColourBefore(colour)) flushSpan(x);
    if (colour->activePrev)
        colour->activePrev->activeNext = colour->activeNext;
    else
        activeColourHead = colour->activeNext;
    if (colour->activeNext)
        colour->activeNext->activePrev = colour->activePrev;
    else
        activeColourTail = colour->activePrev;
    colour->activeNext = colour->activePrev = nullptr;
}

void RasterContext::enterColour(RColor* colour, int32_t x) {
    insertActiveColour(colour, x);
}

void RasterContext::toggleColour(RColor* colour, int32_t x) {
    if (!colour) return;
    if (colour->insideCount) {
        leaveColour(colour, x);
        colour->insideCount = 0;
    } else {
        enterColour(colour, x);
        colour->insideCount = 1;
    }
}

void RasterContext::crossEdge(RActiveEdge& active, int32_t x) {
    switch (active.fillRule) {
        case REdge::kEvenOdd:
            toggleColour(active.colour1, x);
            return;
        case REdge::kNonZeroWinding: {
            RColor* colour = active.colour1;
            if (colour->insideCount == 0) {
                enterColour(colour, x);
                colour->insideCount = active.direction;
            } else {
                const int8_t count = int8_t(colour->insideCount + active.direction);
                if (count == 0) leaveColour(colour, x);
                colour->insideCount = count;
            }
            return;
        }
        default:
            toggleColour(active.colour1, x);
            toggleColour(active.colour2, x);
            return;
    }
}

void RasterContext::scanRow() {
    if (aaScale == 1) {
        setRow(currentRow >> fastPathShift);
    } else if ((currentRow & (aaScale - 1)) == 0 || !runList) {
        startRunList();
    }
    runCursor = runList;
    clearActiveColours();
    lastSpanX = clipRect.xmin;
    int32_t crossedX = INT32_MIN;
    for (RActiveEdge* active = activeEdges; active;) {
        RActiveEdge* following = active->next;
        SCAN_LOOP_ASSERT(crossedX <= active->x && "the active edges are sorted by x");
        SCAN_LOOP_ASSERT(!active->endsBy(currentRow) && "an edge is active only on the rows it spans");
        crossedX = active->x;
        crossEdge(*active, active->x);
        if (active->endsBy(currentRow + 1)) {
            removeActiveEdge(active);
        } else if (active->stepper == RActiveEdge::kFloatLine) {
            // The common case, stepped here rather than through the general stepper.
            const int32_t x =
                int32_t(lrintf(active->posF[0] + active->d1F[0] * float(currentRow + 1 - active->posF[1])));
            needsSort |= uint8_t(x != active->x);
            active->x = x;
        } else if (active->stepper != RActiveEdge::kVertical) {
            stepEdge(*active, currentRow + 1);
        }
        active = following;
    }
    flushSpan(clipRect.xmax);
    clearActiveColours();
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
        if (haveEdges) crossEdge(*active, active->x);
        if (active->endsBy(nextRow)) removeActiveEdge(active);
        active = following;
    }
    if (haveEdges) flushSpan(clipRect.xmax);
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

void RasterContext::flushSpan(int32_t x) {
    x = std::clamp(x, clipRect.xmin, clipRect.xmax);
    const int32_t from = lastSpanX;
    if (x <= from) return;
    lastSpanX = x;
    RColor* stack[256];
    if (aaScale == 1) {
        const int capacity = fastPathShift ? maxStackDepth : 255;
        const int count = gatherStack(stack, capacity);
        paintSpanAtScaleOne(from, x, stack, count);
    } else {
        const int count = gatherStack(stack, maxStackDepth);
        recordSpan(from, x, stack, count);
    }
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
    runList = newRun(clipRect.xmin, clipRect.xmax);
    runCursor = runList;
}

RRun* RasterContext::newRun(int32_t x0, int32_t x1) {
    auto* run = static_cast<RRun*>(runAllocator->allocate());
    if (!run) return nullptr;
    std::memset(static_cast<void*>(run), 0, sizeof(RRun));
    run->x0 = x0;
    run->x1 = x1;
    return run;
}

// Splits `run` at x; the right part copies the header and the stacks recorded so far.
RRun* RasterContext::splitRun(RRun* run, int32_t x) {
    auto* right = static_cast<RRun*>(runAllocator->allocate());
    if (!right) return nullptr;
    std::memcpy(right, run, sizeof(RRun));
    for (int subRow = 0; subRow < run->subRows; ++subRow)
        std::memcpy(right->stack(subRow), run->stack(subRow), sizeof(RColor*) * run->stackDepth[subRow]);
    right->x0 = x;
    run->x1 = x;
    run->next = right;
    return right;
}

void RasterContext::recordSpan(int32_t x0, int32_t x1, RColor** stack, int count) {
    SCAN_LOOP_ASSERT(liesInClipRow(x0, x1));
    RRun* run = runCursor;
    while (run && run->x1 <= x0) run = run->next;
    if (!run) return;
    if (run->x0 < x0) {
        run = splitRun(run, x0);
        if (!run) {
            runCursor = nullptr;
            return;
        }
    }
    for (; run && run->x0 < x1; run = run->next) {
        if (run->x1 > x1 && !splitRun(run, x1)) {
            runCursor = nullptr;
            return;
        }
        const int subRow = run->subRows;
        if (subRow >= aaScale) continue;
        run->stackDepth[subRow] = uint8_t(count);
        RColor** slots = run->stack(subRow);
        for (int i = 0; i < count; ++i) slots[i] = stack[i];
        if (subRow > 0 && !run->differs) {
            if (count != run->stackDepth[0]) {
                run->differs = 1;
            } else {
                RColor* const* first = run->stack(0);
                for (int i = 0; i < count; ++i)
                    if (first[i] != slots[i]) {
                        run->differs = 1;
                        break;
                    }
            }
        }
        if (count == 0) run->hasGap = 1;
        for (int i = 0; i < count; ++i) {
            const RColor* colour = stack[i];
            if (colour->kind != RColor::kSolid) run->nonSolid = 1;
            if (colour->blendMode != 0) {
                run->complex = 1;
                if (colour->kind == RColor::kSubpixelGlyphs || colour->layerGroups)
                    run->layered = run->nonSolid = 1;
            }
        }
        run->subRows = subRow + 1;
        runCursor = run->next;
    }
    runCursor = run;
}

RGBI RasterContext::sampleStack(RColor* const* stack, int count, int32_t pixel) {
    if (count == 0) return RGBI{};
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
    RColor* bottom = stack[count - 1];
    RGBI value = fetch(bottom);
    if (count == 1 && bottom->blendMode == 0 && bottom->kind != RColor::kErase) value.alpha = 255;
    for (int i = count - 2; i >= 0; --i) value = compositeOver(fetch(stack[i]), value);
    return value;
}

// The sum over the run's sub-rows of the composited stack at one pixel.
RGBI RasterContext::sampleRun(RRun* run, int32_t pixel) {
    uint32_t blue = 0, green = 0, red = 0, alpha = 0;
    auto add = [&](RGBI value, uint32_t times) {
        blue += value.blue * times;
        green += value.green * times;
        red += value.red * times;
        alpha += value.alpha * times;
    };
    const bool linearLight = linearLightAA && aaScale >= 8;
    auto sampleSubRow = [&](int subRow) {
        RGBI value;
        if (run->layered) {
            composeStack(pixel, pixel + 1, run->stack(subRow), run->stackDepth[subRow], &value);
        } else {
            value = sampleStack(run->stack(subRow), run->stackDepth[subRow], pixel);
        }
        return linearLight ? toLinearLight(value) : value;
    };
    if (!run->differs) {
        add(sampleSubRow(0), uint32_t(run->subRows));
    } else {
        for (int subRow = 0; subRow < run->subRows; ++subRow) {
            if (run->stackDepth[subRow]) add(sampleSubRow(subRow), 1);
        }
    }
    return RGBI{uint16_t(blue), uint16_t(green), uint16_t(red), uint16_t(alpha)};
}

// Resolves the finished pixel row at scale 2^k: pixels wholly inside a run whose stack
// is the same on every sub-row are painted by span painters; only pixels at run ends
// are summed per sub-sample and averaged.
template <int k>
void RasterContext::resolveRow() {
    constexpr int32_t s = 1 << k;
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
                const int count = run->stackDepth[0];
                RColor** stack = run->stack(0);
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
