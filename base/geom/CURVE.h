#pragma once
// One quadratic Bézier segment in integer twips, B(t) = (1-t)²·anchor1 +
// 2t(1-t)·control + t²·anchor2. Every outline is a chain of these; a straight edge is a
// segment with isLine 1 whose control point is the midpoint of its anchors, and bounds
// and flatness ignore that control point. Midpoints are (p + q) >> 1 with a 32-bit sum
// and an arithmetic shift.

#include <cstdint>
#include <utility>

#include "base/geom/FloatMatrix.h"
#include "base/geom/SPOINT.h"
#include "base/geom/SRECT.h"

namespace Zunder {

struct CURVE {
    SPOINT anchor1;
    SPOINT control;
    SPOINT anchor2;
    int32_t isLine = 0;

    // The midpoint of p and q.
    static SPOINT midpoint(SPOINT p, SPOINT q) {
        return {int32_t(uint32_t(p.x) + uint32_t(q.x)) >> 1, int32_t(uint32_t(p.y) + uint32_t(q.y)) >> 1};
    }

    // The setters are here, where the compiler sees them, so that a curve built and then
    // copied is built in registers rather than read back from memory it just wrote.
    void set(SPOINT a1, SPOINT ctrl, SPOINT a2) {
        anchor1 = a1;
        control = ctrl;
        anchor2 = a2;
        isLine = 0;
    }
    void setFromFloats(FloatPoint p1, FloatPoint p2, FloatPoint p3);
    void setLine(SPOINT a1, SPOINT a2) {
        anchor1 = a1;
        anchor2 = a2;
        control = midpoint(a1, a2);
        isLine = 1;
    }
    static void makeLine(SPOINT a1, SPOINT a2, CURVE& out) { out.setLine(a1, a2); }
    void setLineFromFloats(FloatPoint p1, FloatPoint p2);
    void reversed(CURVE& out) const {
        const CURVE k = *this;
        out.anchor1 = k.anchor2;
        out.control = k.control;
        out.anchor2 = k.anchor1;
        out.isLine = k.isLine;
    }
    void reverse() { std::swap(anchor1, anchor2); }

    SRECT hullBounds() const;
    // Anchor bounds widened by the extremum of each axis that lies inside the segment.
    SRECT tightBounds() const;
    int32_t flatness() const;
    bool isSharplyBent() const;

    // Halves at t = 1/2 by midpoints.
    void split(CURVE& out1, CURVE& out2) const;
    // Splits at a 16.16 t in 0..0x10000.
    void splitAt(int32_t t, CURVE& out1, CURVE& out2) const;
    // `src` moved onto the anchors p and q: the control point keeps its offset from the
    // old anchor it lies farther from, scaled by the ratio of the chord lengths.
    static CURVE mapToAnchors(const CURVE& src, SPOINT p, SPOINT q);

    // Crossings of the horizontal ray from pt towards +x. The curve is halved while it
    // straddles the point, is at least 5 twips across and depth is below 12; what is
    // left is counted as its chord, including the lower end and excluding the upper.
    uint16_t countCrossings(SPOINT pt, int depth) const;
};

}  // namespace Zunder
