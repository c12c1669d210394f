/*
 * Answers geometric questions about edges that are lines or quadratic curves with integer points:
 * whether they are straight, where to cut them, their y at an x, their flattened points and their
 * mutual crossings. Queries by x and the stepped crossing search walk from left to right, so they
 * need edges that have been oriented to x0 <= x1 and cut at their x extreme. Lookups by x share
 * one halving search, while crossings walk two forward-difference steppers side by side. Products
 * that can outgrow 64 bits are formed in 128.
 */
#include "render/gpu/tess/CurveGeometry.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace render {

namespace {

using Wide = __int128;

// The 64-bit parameters keep the sum of two 32-bit coordinates from overflowing. Division
// truncates towards zero, so 0 and 5 give 2, and -3 and 0 give -1.
int32_t truncatedMidpoint(int64_t a, int64_t b) {
    return static_cast<int32_t>((a + b) / 2);
}

bool between(int64_t v, int64_t a, int64_t b) {
    return v >= std::min(a, b) && v <= std::max(a, b);
}

// The halving search of `yAtX`: the sub-curve whose midpoint lands on x, or the last one
// reached when the step bound runs out. `Y` is int64_t for the integer forms, float for
// `yAtXFloat`.
template <typename Y>
struct SubCurve {
    // x stays an integer in both instantiations, so the integer and float searches visit the same
    // halves and differ only in how y is rounded.
    int64_t x0, cx, x1;
    Y y0, cy, y1;
    int64_t midX;
    Y midY;
};

int64_t quarterSum(int64_t a, int64_t c, int64_t b) {
    return (a + 2 * c + b) / 4;
}
float quarterSum(float a, float c, float b) {
    return (a + 2 * c + b) * 0.25f;
}
int64_t halfSum(int64_t a, int64_t b) {
    return (a + b) / 2;
}
float halfSum(float a, float b) {
    return (a + b) * 0.5f;
}

// Needs x0 < x < x1 and a curve monotone in x, otherwise comparing with the midpoint may pick the
// wrong half. For x values 0, 50, 100 and a target of 25, the first midpoint 50 is too large, the
// left half becomes 0, 25, 50, and its midpoint 25 ends the search. The return precedes the
// narrowing, so the midpoint always belongs to the ends returned with it.
template <typename Y>
SubCurve<Y> halveTowards(const ShapeEdge& edge, int64_t x) {
    SubCurve<Y> c{edge.x0, edge.cx, edge.x1, Y(edge.y0), Y(edge.cy), Y(edge.y1), 0, Y(0)};
    for (int step = 1;; ++step) {
        c.midX = (c.x0 + 2 * c.cx + c.x1) / 4;
        c.midY = quarterSum(c.y0, c.cy, c.y1);
        if (c.midX == x || step == kMaxHalvings) return c;
        if (c.midX > x) {
            c.cx = (c.x0 + c.cx) / 2;
            c.cy = halfSum(c.y0, c.cy);
            c.x1 = c.midX;
            c.y1 = c.midY;
        } else {
            c.cx = (c.cx + c.x1) / 2;
            c.cy = halfSum(c.cy, c.y1);
            c.x0 = c.midX;
            c.y0 = c.midY;
        }
    }
}

// The parameter (16.16) where the derivative of one coordinate is zero, 0 when it has
// none.
int64_t extremeParameter(int64_t p0, int64_t c, int64_t p1) {
    // Solves (c - p0) + t(p0 - 2c + p1) = 0. Points 0, 100, 50 give 100 × 65536 / 150 = 43690,
    // about 2/3. Results outside 0 to 65536 are possible and mean that the extreme lies off the
    // edge.
    int64_t d = 2 * c - p1 - p0;
    if (d == 0) return 0;
    return ((c - p0) * 65536) / d;
}

// Leaves out both ends, where a cut would produce an empty piece.
bool isSplitParameter(int64_t t) {
    return t >= 1 && t <= 65535;
}

// Float flattening of a (sub-)curve, halved at t = 1/2.
struct FloatCurve {
    float x0, y0, cx, cy, x1, y1;

    FloatPoint midpoint() const { return {(x0 + 2 * cx + x1) * 0.25f, (y0 + 2 * cy + y1) * 0.25f}; }
    // Squared distance from the chord's middle to the curve's middle, compared with a squared
    // tolerance to avoid a root. For (0,0), (50,40), (100,0) it is 20² = 400; each half then
    // measures 5² = 25.
    float deviation() const {
        FloatPoint m = midpoint();
        float dx = (x0 + x1) * 0.5f - m.x, dy = (y0 + y1) * 0.5f - m.y;
        return dx * dx + dy * dy;
    }
    FloatCurve firstHalf() const {
        FloatPoint m = midpoint();
        return {x0, y0, (x0 + cx) * 0.5f, (y0 + cy) * 0.5f, m.x, m.y};
    }
    FloatCurve secondHalf() const {
        FloatPoint m = midpoint();
        return {m.x, m.y, (cx + x1) * 0.5f, (cy + y1) * 0.5f, x1, y1};
    }
    // Normal at the midpoint: perpendicular to the chord of the first level's points.
    FloatPoint midpointNormal() const {
        float c1x = (x0 + cx) * 0.5f, c1y = (y0 + cy) * 0.5f;
        float c2x = (cx + x1) * 0.5f, c2y = (cy + y1) * 0.5f;
        return {c1y - c2y, c2x - c1x};
    }
};

// Writes into the caller's arrays without a bounds check. `m_count` counts floats, not points, and
// serves both arrays, so the normal of a point sits at the same index as the point.
class Flattener {
public:
    Flattener(float* points, float* normals, float squaredTolerance)
        : m_points(points), m_normals(normals), m_tolerance(squaredTolerance) {}

    void emit(float x, float y, float nx, float ny) {
        m_points[m_count] = x;
        m_points[m_count + 1] = y;
        if (m_normals) {
            m_normals[m_count] = nx;
            m_normals[m_count + 1] = ny;
        }
        m_count += 2;
    }

    // Emits the midpoints of a sub-curve, halving it while it deviates and depth remains.
    void subdivide(const FloatCurve& c, int depth) {
        // Visiting first half, midpoint, second half emits the points in rising t. The test is
        // kept in `split` so that both halves are visited or neither.
        bool split = depth >= 1 && c.deviation() > m_tolerance;
        if (split) subdivide(c.firstHalf(), depth - 1);
        FloatPoint m = c.midpoint(), n = c.midpointNormal();
        emit(m.x, m.y, n.x, n.y);
        if (split) subdivide(c.secondHalf(), depth - 1);
    }

    bool deviates(const FloatCurve& c) const { return c.deviation() > m_tolerance; }
    int count() const { return m_count; }

private:
    float* m_points;
    float* m_normals;
    float m_tolerance;
    int m_count = 0;
};

// Returns the number of floats written, 4 for a straight edge. At depth 1 a deviating curve yields
// points at t = 0, 1/4, 3/4 and 1. For a depth of 1 or more, after the cap, each array needs room
// for up to 2^(depth + 2) floats. Normals are not unit length: they are the chord, or the nearest
// control leg, turned by 90 degrees.
int flattenInto(const ShapeEdge& e, float* points, float* normals, int depth, float squaredTolerance) {
    depth = std::min(depth, kFlattenDepth);
    Flattener out(points, normals, squaredTolerance);
    if (e.straight()) {
        float nx = float(int64_t{e.y0} - e.y1), ny = float(int64_t{e.x1} - e.x0);
        out.emit(float(e.x0), float(e.y0), nx, ny);
        out.emit(float(e.x1), float(e.y1), nx, ny);
        return out.count();
    }
    FloatCurve curve{float(e.x0), float(e.y0), float(e.cx), float(e.cy), float(e.x1), float(e.y1)};
    out.emit(curve.x0, curve.y0, float(int64_t{e.y0} - e.cy), float(int64_t{e.cx} - e.x0));
    if (out.deviates(curve)) {
        out.subdivide(curve.firstHalf(), depth - 1);
        out.subdivide(curve.secondHalf(), depth - 1);
    }
    out.emit(curve.x1, curve.y1, float(int64_t{e.cy} - e.y1), float(int64_t{e.x1} - e.cx));
    return out.count();
}

// Cross product (b - a) × (p - a) of 64-bit points, exact.
Wide side(int64_t ax, int64_t ay, int64_t bx, int64_t by, int64_t px, int64_t py) {
    return Wide(bx - ax) * (py - ay) - Wide(by - ay) * (px - ax);
}

bool strictlyOpposite(Wide a, Wide b) {
    return (a < 0 && b > 0) || (a > 0 && b < 0);
}

int crossStraightEdges(const ShapeEdge& e, const ShapeEdge& f, FloatPoint out[4]) {
    // Edges that share a start or share an end do not count as crossing.
    if ((e.x0 == f.x0 && e.y0 == f.y0) || (e.x1 == f.x1 && e.y1 == f.y1)) return 0;
    // A side value of zero counts as the positive side.
    auto sameSide = [](Wide a, Wide b) { return (a >= 0) == (b >= 0); };
    Wide f0 = side(e.x0, e.y0, e.x1, e.y1, f.x0, f.y0), f1 = side(e.x0, e.y0, e.x1, e.y1, f.x1, f.y1);
    if (sameSide(f0, f1)) return 0;
    Wide e0 = side(f.x0, f.y0, f.x1, f.y1, e.x0, e.y0), e1 = side(f.x0, f.y0, f.x1, f.y1, e.x1, e.y1);
    if (sameSide(e0, e1)) return 0;
    if (e0 == e1) return 0;  // parallel lines
    // The side value changes linearly along e, so this is the fraction at which it reaches zero.
    // For (0,0)-(10,10) against (0,10)-(10,0) the values are -100 and 100, giving s = 0.5 and the
    // point (5, 5).
    double s = double(e0) / double(e0 - e1);
    out[0] = {float(e.x0 + s * (double(e.x1) - e.x0)), float(e.y0 + s * (double(e.y1) - e.y0))};
    return 1;
}

// Forward differences over 8 steps in 24.8 fixed point; a straight edge is one segment.
// The shifts are exact, so the last step lands on P1.
class CurveStepper {
public:
    // The end is set to P0 first because `step` turns the old end into the new start; the call
    // below then makes the first segment current. With y values 0, 40, 0 the first increment is
    // 2560 - 320 = 2240, which is 8.75 and equals the curve at t = 1/8.
    explicit CurveStepper(const ShapeEdge& edge) : m_edge(edge) {
        m_endX = int64_t{edge.x0} * 256;
        m_endY = int64_t{edge.y0} * 256;
        if (edge.straight()) {
            m_lastStep = 1;
        } else {
            m_lastStep = 8;
            m_d1x = 2 * (int64_t{edge.cx} - edge.x0) * 256;
            m_d1y = 2 * (int64_t{edge.cy} - edge.y0) * 256;
            m_d2x = (int64_t{edge.x1} - 2 * int64_t{edge.cx} + edge.x0) * 256;
            m_d2y = (int64_t{edge.y1} - 2 * int64_t{edge.cy} + edge.y0) * 256;
        }
        step();
    }

    // Moves to the next segment; false when the last one is current.
    bool advance() {
        if (m_steps == m_lastStep) return false;
        step();
        return true;
    }

    int64_t startX() const { return m_startX; }
    int64_t startY() const { return m_startY; }
    int64_t endX() const { return m_endX; }
    int64_t endY() const { return m_endY; }
    int segmentIndex() const { return m_steps - 1; }
    const ShapeEdge& edge() const { return m_edge; }

private:
    void step() {
        m_startX = m_endX;
        m_startY = m_endY;
        ++m_steps;
        // The last end is taken from P1 itself. For a straight edge this is the only step, so its
        // differences stay unused at zero.
        if (m_steps == m_lastStep) {
            m_endX = int64_t{m_edge.x1} * 256;
            m_endY = int64_t{m_edge.y1} * 256;
            return;
        }
        m_endX += (m_d1x >> 3) + (m_d2x >> 6);
        m_endY += (m_d1y >> 3) + (m_d2y >> 6);
        m_d1x += m_d2x >> 2;
        m_d1y += m_d2y >> 2;
    }

    // Held by reference, so the edge must outlive the stepper.
    const ShapeEdge& m_edge;
    int64_t m_startX = 0, m_startY = 0, m_endX = 0, m_endY = 0;
    int64_t m_d1x = 0, m_d1y = 0, m_d2x = 0, m_d2y = 0;
    int m_steps = 0;
    int m_lastStep = 0;
};

// The crossing of the current segments of two steppers, as 16.16 parameters along each.
// Touching segments do not cross.
bool segmentsCross(const CurveStepper& s, const CurveStepper& t, uint32_t& alongS, uint32_t& alongT) {
    Wide t1 = side(s.startX(), s.startY(), s.endX(), s.endY(), t.startX(), t.startY());
    Wide t2 = side(s.startX(), s.startY(), s.endX(), s.endY(), t.endX(), t.endY());
    if (!strictlyOpposite(t1, t2)) return false;
    Wide s1 = side(t.startX(), t.startY(), t.endX(), t.endY(), s.startX(), s.startY());
    Wide s2 = side(t.startX(), t.startY(), t.endX(), t.endY(), s.endX(), s.endY());
    if (!strictlyOpposite(s1, s2)) return false;
    Wide determinant = Wide(t.endX() - t.startX()) * (s.endY() - s.startY()) -
                       Wide(t.endY() - t.startY()) * (s.endX() - s.startX());
    if (determinant == 0) return false;
    // The ends lie strictly on opposite sides, so the divisor is not zero. Rounding can bring the
    // result up to 65536 itself.
    alongS = static_cast<uint32_t>(double(s1) / double(s1 - s2) * 65536.0 + 0.5);
    alongT = static_cast<uint32_t>(double(t1) / double(t1 - t2) * 65536.0 + 0.5);
    return true;
}

bool sameGeometry(const ShapeEdge& e, const ShapeEdge& f) {
    return e.x0 == f.x0 && e.y0 == f.y0 && e.x1 == f.x1 && e.y1 == f.y1 && e.cx == f.cx && e.cy == f.cy;
}

// Steps the curve (or both curves) across the common x range [xs, xe], testing the
// current segments against each other. The stepper whose segment ends first in x moves
// on; once it has no segment left, the other's remaining segments lie right of it.
int crossSteppedEdges(const ShapeEdge& e, const ShapeEdge& f, FloatPoint out[4]) {
    if (!e.straight() && !f.straight() && sameGeometry(e, f)) return 0;
    int64_t xs = int64_t{std::max(e.x0, f.x0)} * 256, xe = int64_t{std::min(e.x1, f.x1)} * 256;
    CurveStepper se(e), sf(f);
    // Segments that end left of the common range cannot meet the other edge and are skipped.
    while (se.endX() < xs && se.advance()) {
    }
    while (sf.endX() < xs && sf.advance()) {
    }
    // The parameter is reported on the first edge when both are curves, else on the curve.
    bool onFirst = !e.straight();
    bool bothCurves = !e.straight() && !f.straight();
    int count = 0;
    for (;;) {
        uint32_t alongE = 0, alongF = 0;
        if (segmentsCross(se, sf, alongE, alongF)) {
            const CurveStepper& curve = onFirst ? se : sf;
            uint32_t fraction = onFirst ? alongE : alongF;
            // Each segment covers 1/8 of the parameter, so a hit halfway along segment 3 gives 3.5
            // / 8 = 0.4375. The point is then evaluated on the curve itself, not on the chord.
            float t = (float(curve.segmentIndex()) + float(fraction) / 65536.0f) / 8.0f;
            out[count++] = pointAt(curve.edge(), t);
            // `out` has four slots, and two distinct quadratics cannot cross more than four times.
            if (count == 4) break;
        }
        // The straight edge has a single segment, so only the curve moves on.
        if (!bothCurves) {
            CurveStepper& curve = e.straight() ? sf : se;
            if (curve.endX() > xe || !curve.advance()) break;
            continue;
        }
        if (se.endX() > xe && sf.endX() > xe) break;
        CurveStepper& next = se.endX() < sf.endX() ? se : sf;
        if (!next.advance()) break;
    }
    return count;
}

}  // namespace

bool isStraight(const ShapeEdge& e) {
    // The midpoint is tested separately because rounding can put it off the line: (0,0)-(1,3) has
    // the truncated midpoint (0,1), which the exact side test below would reject.
    if (e.cx == truncatedMidpoint(e.x0, e.x1) && e.cy == truncatedMidpoint(e.y0, e.y1)) return true;
    if ((e.cx == e.x0 && e.cy == e.y0) || (e.cx == e.x1 && e.cy == e.y1)) return true;
    if (side(e.x0, e.y0, e.x1, e.y1, e.cx, e.cy) != 0) return false;
    // A control point on the line but beyond an end makes the curve run back over itself, as with
    // x values 0, 20, 10, so that is not straight.
    return between(e.cx, e.x0, e.x1) && between(e.cy, e.y0, e.y1);
}

// Orders the ends by x, then by y. The control point stays, since a quadratic has the same shape
// in both directions; the toggled flags record the drawing direction.
void orient(ShapeEdge& e) {
    if (e.x0 > e.x1 || (e.x0 == e.x1 && e.y0 > e.y1)) {
        std::swap(e.x0, e.x1);
        std::swap(e.y0, e.y1);
        e.flags ^= ShapeEdge::kReversed | ShapeEdge::kRightToLeft;
    }
}

// Cuts at a 16.16 parameter. For x values 0, 40, 100 and t = 32768, the first level gives 20 and
// 70 and the split point is 45, leaving 0, 20, 45 and 45, 70, 100. Both pieces get the same
// rounded split point, so no gap opens. `second` must be another object than `e`, as it is cleared
// before the end of `e` is read.
void splitAt(ShapeEdge& e, uint32_t t, ShapeEdge& second) {
    const int64_t tt = std::min<uint32_t>(t, 65536);  // a parameter past 1 is taken as 1
    auto firstLevel = [tt](int64_t p, int64_t q) { return p * 65536 + (q - p) * tt; };
    // Here the values carry 32 fractional bits, which no longer fit in 64 bits for large
    // coordinates.
    auto splitPoint = [tt](int64_t a, int64_t b) {
        return static_cast<int32_t>((Wide(a) * 65536 + Wide(b - a) * tt) >> 32);
    };
    int64_t ax = firstLevel(e.x0, e.cx), ay = firstLevel(e.y0, e.cy);
    int64_t bx = firstLevel(e.cx, e.x1), by = firstLevel(e.cy, e.y1);
    int32_t sx = splitPoint(ax, bx), sy = splitPoint(ay, by);

    uint16_t flags = e.flags;
    second = ShapeEdge{};
    second.x0 = sx;
    second.y0 = sy;
    second.x1 = e.x1;
    second.y1 = e.y1;
    second.cx = static_cast<int32_t>(bx >> 16);
    second.cy = static_cast<int32_t>(by >> 16);
    e.x1 = sx;
    e.y1 = sy;
    e.cx = static_cast<int32_t>(ax >> 16);
    e.cy = static_cast<int32_t>(ay >> 16);
    // The subpath marks stay with the drawing-order start and end.
    if (!(flags & ShapeEdge::kReversed)) {
        second.flags = flags & ~ShapeEdge::kSubpathStart;
        e.flags = flags & ~ShapeEdge::kSubpathEnd;
    } else {
        second.flags = flags & ~ShapeEdge::kSubpathEnd;
        e.flags = flags & ~ShapeEdge::kSubpathStart;
    }
    e.set(ShapeEdge::kStraight, isStraight(e));
    second.set(ShapeEdge::kStraight, isStraight(second));
}

bool splitAtXExtreme(ShapeEdge& e, ShapeEdge& second) {
    int64_t t = extremeParameter(e.x0, e.cx, e.x1);
    // Without an interior cut, the control x moves onto an end, the edge is marked straight and
    // `second` is left untouched. A curve already monotone in x would also come through here and
    // lose its bend, so the caller has to test for that first.
    if (!isSplitParameter(t)) {
        e.cx = t == 0 ? e.x0 : e.x1;
        e.flags |= ShapeEdge::kStraight;
        return false;
    }
    splitAt(e, static_cast<uint32_t>(t), second);
    // Both pieces meet the split x with a vertical tangent, exactly x-monotone.
    second.cx = second.x0;
    e.cx = e.x1;
    if (e.y1 == e.cy) e.flags |= ShapeEdge::kStraight;
    if (second.y0 == second.cy) second.flags |= ShapeEdge::kStraight;
    return true;
}

bool splitAtYExtreme(ShapeEdge& e, ShapeEdge& second) {
    int64_t t = extremeParameter(e.y0, e.cy, e.y1);
    // Only the control y is pulled onto an end here; the straight flag is left alone because the
    // edge may still bend in x.
    if (!isSplitParameter(t)) {
        e.cy = t == 0 ? e.y0 : e.y1;
        return false;
    }
    splitAt(e, static_cast<uint32_t>(t), second);
    return true;
}

int32_t yAtX(const ShapeEdge& e, int32_t x) {
    if (x <= e.x0) return e.y0;
    if (x >= e.x1) return e.y1;
    // The tests above ensure x0 < x < x1, so the divisor is positive. The product can need 66
    // bits. For (0,0)-(10,5) at x = 3 the result is 15 / 10, truncated to 1, where `yAtXFloat`
    // gives 1.5.
    if (e.straight())
        return static_cast<int32_t>(e.y0 + Wide(int64_t{x} - e.x0) * (int64_t{e.y1} - e.y0) /
                                               (int64_t{e.x1} - e.x0));
    return static_cast<int32_t>(halveTowards<int64_t>(e, x).midY);
}

float yAtXFloat(const ShapeEdge& e, int32_t x) {
    if (x <= e.x0) return float(e.y0);
    if (x >= e.x1) return float(e.y1);
    if (e.straight())
        return float(e.y0) +
               float(int64_t{x} - e.x0) * float(int64_t{e.y1} - e.y0) / float(int64_t{e.x1} - e.x0);
    return halveTowards<float>(e, x).midY;
}

YAndDirection yAndDirectionAtX(const ShapeEdge& e, int32_t x) {
    YAndDirection r;
    const int64_t chordX = int64_t{e.x1} - e.x0, chordY = int64_t{e.y1} - e.y0;
    // At or beyond an end the direction is that of the adjacent control leg; inside, it is the
    // chord of the last sub-curve searched. Directions are not normalised, and a vertical edge
    // answers with its start.
    if (x <= e.x0 || x >= e.x1) {
        bool left = x <= e.x0;
        r.y = left ? e.y0 : e.y1;
        if (e.straight()) {
            r.dx = chordX;
            r.dy = chordY;
        } else if (left) {
            r.dx = int64_t{e.cx} - e.x0;
            r.dy = int64_t{e.cy} - e.y0;
        } else {
            r.dx = int64_t{e.x1} - e.cx;
            r.dy = int64_t{e.y1} - e.cy;
        }
        return r;
    }
    if (e.straight()) {
        r.y = yAtX(e, x);
        r.dx = chordX;
        r.dy = chordY;
        return r;
    }
    SubCurve<int64_t> half = halveTowards<int64_t>(e, x);
    r.y = static_cast<int32_t>(half.midY);
    r.dx = half.x1 - half.x0;
    r.dy = half.y1 - half.y0;
    return r;
}

FloatPoint pointAt(const ShapeEdge& e, float t) {
    if (e.straight())
        return {float(e.x0 + double(t) * (double(e.x1) - e.x0)),
                float(e.y0 + double(t) * (double(e.y1) - e.y0))};
    float u = 1.0f - t;
    float a = u * u, b = 2.0f * t * u, c = t * t;
    return {a * float(e.x0) + b * float(e.cx) + c * float(e.x1),
            a * float(e.y0) + b * float(e.cy) + c * float(e.y1)};
}

// The offset from the start to the curve point at t = 1/16, where 2t = 32/256 and t² = 1/256. The
// shift rounds down to whole units: 0, 100, 200 gives 3200 >> 8 = 12, while a short edge such as
// 0, 4, 8 gives 0.
void startDirection(const ShapeEdge& e, int64_t& dx, int64_t& dy) {
    dx = (32 * (int64_t{e.cx} - e.x0) + (int64_t{e.x0} - 2 * int64_t{e.cx} + e.x1)) >> 8;
    dy = (32 * (int64_t{e.cy} - e.y0) + (int64_t{e.y0} - 2 * int64_t{e.cy} + e.y1)) >> 8;
}

int flatten(const ShapeEdge& e, float* points, int depth, float squaredTolerance) {
    return flattenInto(e, points, nullptr, depth, squaredTolerance);
}

int flattenWithNormals(const ShapeEdge& e, float* points, float* normals, int depth, float squaredTolerance) {
    return flattenInto(e, points, normals, depth, squaredTolerance);
}

int intersect(const ShapeEdge& a, const ShapeEdge& b, FloatPoint out[4]) {
    const ShapeEdge* e = &a;
    const ShapeEdge* f = &b;
    // Ordering by address makes the result independent of argument order, including which curve
    // supplies the reported points. `std::less` gives a total order even for unrelated pointers.
    if (std::less<const ShapeEdge*>()(f, e)) std::swap(e, f);
    auto [eTop, eBottom] = std::minmax(e->y0, e->y1);
    auto [fTop, fBottom] = std::minmax(f->y0, f->y1);
    // The ranges come from the end points alone, so a curve must not bulge past them in y. Ranges
    // that merely touch go on to the full test.
    if (eBottom < fTop || fBottom < eTop) return 0;
    if (e->straight() && f->straight()) return crossStraightEdges(*e, *f, out);
    return crossSteppedEdges(*e, *f, out);
}

}  // namespace render
