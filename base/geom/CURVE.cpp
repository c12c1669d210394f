/*
 * Builds, measures, splits and hit-tests quadratic segments in integer coordinates. Coordinate
 * differences wrap at 32 bits and products go through the shared 16.16 helpers, so equal input
 * rounds equally everywhere. The bounds start from the anchors and widen by the control point or
 * by the true extremum, and the crossing count halves a segment recursively, using the looser
 * bounds to stop early.
 */
#include "base/geom/CURVE.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/geom/FixedArithmetic.h"

namespace Zunder {

namespace {

// Unsigned arithmetic makes overflow wrap, where signed overflow would be undefined.
int32_t wrapSub(int32_t p, int32_t q) {
    return int32_t(uint32_t(p) - uint32_t(q));
}
int32_t wrapAdd(int32_t p, int32_t q) {
    return int32_t(uint32_t(p) + uint32_t(q));
}

// p + (q - p)·t per coordinate, with 32-bit differences.
SPOINT lerp(SPOINT p, SPOINT q, int32_t t) {
    // At t = 0x10000 the product returns the difference unchanged, so the result is exactly q.
    return {wrapAdd(p.x, fixedProduct(wrapSub(q.x, p.x), t)),
            wrapAdd(p.y, fixedProduct(wrapSub(q.y, p.y), t))};
}

SRECT anchorBounds(const CURVE& k) {
    return {std::min(k.anchor1.x, k.anchor2.x), std::max(k.anchor1.x, k.anchor2.x),
            std::min(k.anchor1.y, k.anchor2.y), std::max(k.anchor1.y, k.anchor2.y)};
}

// Widens [lo, hi] by the extremum of one axis when it lies inside the segment: with
// d1 = x1 - cx and d2 = x1 - 2cx + x2 it sits at t = d1 / d2, where
// B(t) = x1 - 2t·d1 + t²·d2.
void widenByExtremum(int32_t x1, int32_t cx, int32_t x2, int32_t& lo, int32_t& hi) {
    const int32_t d1 = wrapSub(x1, cx);
    const int32_t d2 = wrapAdd(wrapSub(x1, wrapAdd(cx, cx)), x2);
    // Equal signs and |d1| <= |d2| put t within 0..1, and the strict tests on d2 rule out a zero
    // divisor.
    const bool inside = ((d1 >= 0 && d2 > 0) || (d1 <= 0 && d2 < 0)) && std::llabs(d1) <= std::llabs(d2);
    if (!inside) return;
    const int32_t t = d1 == 0 ? 0 : fixedQuotient(d1, d2);
    const int64_t t2 = ((int64_t(t) * t << 16) + (int64_t(1) << 31)) >> 32;
    // Shifting by 15 and clearing the low bit gives twice the rounded product t·d1. For x1 = 0, cx
    // = 100, x2 = 0: d1 = -100, d2 = -200, t = 0x8000, t2 = 0x4000, this term is -100 and e = 0 +
    // 100 - 50 = 50.
    const int64_t twiceTd1 = ((int64_t(t) * d1 + 0x8000) >> 15) & ~int64_t(1);
    const int32_t e = int32_t(int64_t(x1) - twiceTd1 + ((t2 * d2 + 0x8000) >> 16));
    // An empty range has no ends to compare with, so e becomes both.
    if (lo == SRECT::kEmpty) {
        lo = hi = e;
        return;
    }
    lo = std::min(lo, e);
    hi = std::max(hi, e);
}

}  // namespace

void CURVE::setFromFloats(FloatPoint p1, FloatPoint p2, FloatPoint p3) {
    auto rounded = [](FloatPoint p) { return SPOINT{int32_t(lrintf(p.x)), int32_t(lrintf(p.y))}; };
    set(rounded(p1), rounded(p2), rounded(p3));
}

void CURVE::setLineFromFloats(FloatPoint p1, FloatPoint p2) {
    anchor1 = {int32_t(lrintf(p1.x)), int32_t(lrintf(p1.y))};
    anchor2 = {int32_t(lrintf(p2.x)), int32_t(lrintf(p2.y))};
    // The midpoint is taken before rounding, so it can differ by one from midpoint() of the
    // rounded anchors: 0 and 1.4 give 1 here, but 0 from anchors 0 and 1.
    control = {int32_t(lrintf((p1.x + p2.x) * 0.5f)), int32_t(lrintf((p1.y + p2.y) * 0.5f))};
    isLine = 1;
}

SRECT CURVE::hullBounds() const {
    SRECT b = anchorBounds(*this);
    if (!isLine) {
        b.xmin = std::min(b.xmin, control.x);
        b.xmax = std::max(b.xmax, control.x);
        b.ymin = std::min(b.ymin, control.y);
        b.ymax = std::max(b.ymax, control.y);
    }
    return b;
}

SRECT CURVE::tightBounds() const {
    SRECT b = anchorBounds(*this);
    if (isLine) return b;
    widenByExtremum(anchor1.x, control.x, anchor2.x, b.xmin, b.xmax);
    widenByExtremum(anchor1.y, control.y, anchor2.y, b.ymin, b.ymax);
    return b;
}

// Measures from the chord's midpoint to the control point; the curve at t = 1/2 lies half that far
// from the chord's midpoint.
int32_t CURVE::flatness() const {
    if (isLine) return 0;
    const SPOINT m = midpoint(anchor1, anchor2);
    return SPOINT{wrapSub(m.x, control.x), wrapSub(m.y, control.y)}.fastLength();
}

bool CURVE::isSharplyBent() const {
    if (isLine) return false;
    const int32_t d = SPOINT::fastDistance(control, midpoint(anchor1, anchor2));
    if (d < 7) return false;
    // A distance of 60 over a chord of 100 counts as sharp, since 120 > 100; doubling in 64 bits
    // cannot overflow.
    return int64_t(2) * d > SPOINT::fastDistance(anchor1, anchor2);
}

void CURVE::split(CURVE& out1, CURVE& out2) const {
    // The copy lets either output be this same curve.
    const CURVE k = *this;
    const SPOINT m1 = midpoint(k.anchor1, k.control), m2 = midpoint(k.control, k.anchor2),
                 m = midpoint(m1, m2);
    out1 = CURVE{k.anchor1, m1, m, k.isLine};
    out2 = CURVE{m, m2, k.anchor2, k.isLine};
}

void CURVE::splitAt(int32_t t, CURVE& out1, CURVE& out2) const {
    const CURVE k = *this;
    // Rounds differently from split even at t = 0x8000: between 0 and 1 lerp gives 1, midpoint
    // gives 0.
    const SPOINT pa = lerp(k.anchor1, k.control, t), pb = lerp(k.control, k.anchor2, t), m = lerp(pa, pb, t);
    out1 = CURVE{k.anchor1, pa, m, k.isLine};
    out2 = CURVE{m, pb, k.anchor2, k.isLine};
}

CURVE CURVE::mapToAnchors(const CURVE& src, SPOINT p, SPOINT q) {
    const int32_t chord = SPOINT::distance(src.anchor1, src.anchor2);
    int32_t ratio = 0x10000;
    // Coincident old anchors give no scale, so the ratio stays 1.0.
    if (chord >= 1) {
        const int32_t newChord = SPOINT::distance(p, q);
        ratio = newChord == 0 ? 0 : fixedQuotient(newChord, chord);
    }
    const SPOINT u{wrapSub(src.control.x, src.anchor1.x), wrapSub(src.control.y, src.anchor1.y)};
    const SPOINT w{wrapSub(src.control.x, src.anchor2.x), wrapSub(src.control.y, src.anchor2.y)};
    SPOINT control;
    // The offset is scaled but not turned. With old anchors (0,0) and (100,0), control (80,40) and
    // new anchors (0,0) and (200,0), u is the longer offset and the ratio is 2, so the control
    // becomes (160,80).
    if (u.fastLength() <= w.fastLength()) {
        control = {wrapAdd(q.x, fixedProduct(w.x, ratio)), wrapAdd(q.y, fixedProduct(w.y, ratio))};
    } else {
        control = {wrapAdd(p.x, fixedProduct(u.x, ratio)), wrapAdd(p.y, fixedProduct(u.y, ratio))};
    }
    return CURVE{p, control, q, 0};
}

uint16_t CURVE::countCrossings(SPOINT pt, int depth) const {
    const SRECT b = hullBounds();
    if (b.xmax < pt.x || b.ymin > pt.y || b.ymax <= pt.y) return 0;
    // Once the segment lies wholly right of the point, its chord gives the right parity without
    // more halving: an arch crossed twice counts 0.
    if (b.xmin <= pt.x && depth < 12 && SPOINT{b.xmax - b.xmin, b.ymax - b.ymin}.length() >= 5) {
        CURVE first, second;
        split(first, second);
        return uint16_t(first.countCrossings(pt, depth + 1) + second.countCrossings(pt, depth + 1));
    }
    if (anchor1.y == anchor2.y) return 0;
    const int32_t lo = std::min(anchor1.y, anchor2.y), hi = std::max(anchor1.y, anchor2.y);
    // The half-open range counts a shared end once: at y = 10, a segment over 0..10 gives 0 and
    // its neighbour over 10..20 gives 1.
    return lo <= pt.y && pt.y < hi ? 1 : 0;
}

}  // namespace Zunder
