#pragma once
// An edge of a shape as the rasterizer receives it: a straight line or a quadratic
// curve in sub-pixel units of the target, running downward (y1 <= y2), bounding one or
// two fill colours. Shapes hand in chains of edges through `next`; the context threads
// them into its row buckets through `bucketNext`.

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>

#include "base/geom/SPOINT.h"
#include "base/geom/SRECT.h"

namespace render {

class RColor;

struct REdge {
    enum FillRule : uint8_t { kTwoColours = 0, kEvenOdd = 1, kNonZeroWinding = 2 };

    REdge* next = nullptr;
    REdge* bucketNext = nullptr;
    RColor* colour1 = nullptr;
    RColor* colour2 = nullptr;
    int32_t x1 = 0, y1 = 0, cx = 0, cy = 0, x2 = 0, y2 = 0;
    uint8_t isLine = 1;
    uint8_t fillRule = kEvenOdd;
    int8_t direction = 1;
    int16_t styleIndex = 0;

    void setLine(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY) {
        x1 = fromX, y1 = fromY, x2 = toX, y2 = toY;
        cx = (fromX + toX) >> 1, cy = (fromY + toY) >> 1;
        isLine = 1;
    }
};

// A shape as the display list hands it over: its first edge and its first colour.
struct EEdgeList {
    REdge* edges = nullptr;
    RColor* colours = nullptr;
    bool empty() const { return !edges && !colours; }
};

// The box of the end and control points of an edge chain that only grows at its head,
// kept as it grows: `counted` is the head the box was last taken at, and a later look
// walks only the edges put before it. A chain that no longer holds `counted` is walked
// whole. Whoever frees the chain's edges forgets the box, so a freed head's record
// given out again is never taken for the counted one.
struct REdgeChainBox {
    const REdge* counted = nullptr;
    Zunder::SRECT box{INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN};

    const Zunder::SRECT& cover(const REdge* chain) {
        Zunder::SRECT fresh{INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN};
        const REdge* edge = chain;
        for (; edge && edge != counted; edge = edge->next) {
            fresh.xmin = std::min({fresh.xmin, edge->x1, edge->cx, edge->x2});
            fresh.xmax = std::max({fresh.xmax, edge->x1, edge->cx, edge->x2});
            fresh.ymin = std::min({fresh.ymin, edge->y1, edge->cy, edge->y2});
            fresh.ymax = std::max({fresh.ymax, edge->y1, edge->cy, edge->y2});
        }
        if (edge) grow(box, fresh);
        box = fresh;
        counted = chain;
        return box;
    }
    // Edges within `added` were put at the head of the chain `cover` last looked at, which
    // now begins at `chain`.
    void addBefore(const Zunder::SRECT& added, const REdge* chain) {
        grow(added, box);
        counted = chain;
    }
    void forget() { *this = REdgeChainBox{}; }

private:
    static void grow(const Zunder::SRECT& from, Zunder::SRECT& into) {
        into.xmin = std::min(into.xmin, from.xmin), into.xmax = std::max(into.xmax, from.xmax);
        into.ymin = std::min(into.ymin, from.ymin), into.ymax = std::max(into.ymax, from.ymax);
    }
};

// Whether the point lies inside any colour of `colours` by the crossings of the edges'
// curves with the horizontal ray from it; clears the counters it used.
bool hitTestEdges(const REdge* edges, RColor* colours, Zunder::SPOINT point);

// One active edge of a row scan, stepped row by row from its first sub-row up to
// `yEnd`, which it does not reach: it is active on the sub-rows [y1, yEnd). What a
// row's crossing reads of an edge, and what a fixed line steps with, lies in the first
// cache line of the record, in the order the row loop reads it; a curve's further
// differences, a float edge's state and the back link lie in the second.
struct alignas(64) RActiveEdge {
    enum Stepper : uint8_t {
        kVertical = 0,
        kFixedLine = 1,
        kFixedCurve = 2,
        kFixedCurveExact = 3,
        kFloatLine = 4,
        kFloatCurve = 5,
        kFloatCurveExact = 6,
    };
    enum EdgeClass : uint8_t { kAlignedClipEdge = 0, kAlignedEdge = 1, kAntialiasedEdge = 2 };

    RActiveEdge* next;
    RColor* colour1;
    RColor* colour2;
    int32_t x;
    int32_t yEnd;
    int8_t direction;
    // All ones for a winding edge, zero for the rules that toggle: what a crossing masks
    // the new inside count with.
    int8_t windingMask;
    uint8_t stepper;
    uint8_t edgeClass;
    int32_t stepsLeft;
    // Fixed steppers: 16.16 positions, differences with the curve fraction bits (both
    // in FixedPoint.h). Kept in 64 bits so that wide curves of few rows cannot overflow
    // their first difference.
    int64_t pos[2];
    int64_t d1[2];
    int64_t d2[2];
    float posF[2];
    float d1F[2];
    float d2F[2];
    RActiveEdge* prev;
    uint8_t fillRule;

    // The edge has no part on `row` or below it.
    bool endsBy(int32_t row) const { return yEnd <= row; }
};

// A fixed line steps from the first cache line alone.
static_assert(offsetof(RActiveEdge, d1) + sizeof(int64_t) <= 64);

}  // namespace render
