/*
 * Cuts curves and lines into pieces that obey the split rules and stores each as a downward edge.
 * A curve enters through addCurve, may be cut at its turn, and then addPiece and addHalves call
 * each other until the pieces fit. A fitting piece is shown to notePiece, then stored, or handled
 * apart when a coordinate leaves the short range. Records come from the subclass's newEdge, and
 * m_depth bounds the nesting.
 */
#include "render/soft/raster/EdgeSplitter.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>

#include "base/geom/FixedArithmetic.h"
#include "base/geom/SRECT.h"
#include "render/soft/raster/FixedPoint.h"

namespace render {

using Zunder::CURVE;
using Zunder::SPOINT;
using Zunder::SRECT;
using TurnCut = SplitRules::TurnCut;

namespace {

// Subtracts unsigned because signed overflow is undefined in C++; 2147483647 minus -1 gives
// -2147483648.
int32_t wrapSub(int32_t p, int32_t q) {
    return int32_t(uint32_t(p) - uint32_t(q));
}

// The differences wrap at 32 bits, as the rasterizer's own builder has always had them.
SPOINT lerpPoint(SPOINT p, SPOINT q, double t) {
    return SPOINT{int32_t(roundHalfAway(double(p.x) + double(wrapSub(q.x, p.x)) * t)),
                  int32_t(roundHalfAway(double(p.y) + double(wrapSub(q.y, p.y)) * t))};
}

// Cuts where y turns when that lies strictly inside the curve, at the exact parameter;
// both pieces end there with a flat tangent.
bool cutAtExactTurn(const CURVE& curve, CURVE& first, CURVE& second) {
    const SPOINT from = curve.anchor1, control = curve.control, to = curve.anchor2;
    // When this is 0, y changes at a steady rate and has no turn. For end rows 0 and 50 with
    // control row 100 it is -150, so t is -100 / -150, about 0.67, and the turn lies on row 67.
    const int64_t denominator = int64_t(from.y) - 2 * int64_t(control.y) + to.y;
    if (denominator == 0) return false;
    const double t = double(int64_t(from.y) - control.y) / double(denominator);
    if (!(t > 0 && t < 1)) return false;
    const SPOINT a = lerpPoint(from, control, t);
    const SPOINT b = lerpPoint(control, to, t);
    SPOINT middle = lerpPoint(a, b, t);
    // Evaluates y from the curve itself, since a and b are already rounded; the control points of
    // both pieces take this row too.
    middle.y = int32_t(roundHalfAway(double(from.y) + 2 * t * double(wrapSub(control.y, from.y)) +
                                     t * t * double(denominator)));
    first.set(from, SPOINT{a.x, middle.y}, middle);
    second.set(middle, SPOINT{b.x, middle.y}, to);
    return true;
}

// The parameter of a curve's y turn, 16.16; the quotient saturates when the denominator
// vanishes.
int32_t fixedTurnParameter(const CURVE& curve) {
    const int32_t numerator = curve.anchor1.y - curve.control.y;
    const int32_t denominator = curve.anchor1.y - 2 * curve.control.y + curve.anchor2.y;
    if (numerator == 0) return 0;
    if (denominator == 0) return numerator < 0 ? int32_t(0x80000000) : 0x7FFFFFFF;
    return Zunder::fixedQuotient(numerator, denominator);
}

bool hasLongCoordinate(const CURVE& c) {
    for (int32_t v : {c.anchor1.x, c.anchor1.y, c.control.x, c.control.y, c.anchor2.x, c.anchor2.y})
        if (!isShortCoordinate(v)) return true;
    return false;
}

// Within about two units of the chord's midpoint.
bool controlNearChord(const CURVE& curve) {
    const int32_t mx = std::abs(((curve.anchor1.x + curve.anchor2.x) >> 1) - curve.control.x);
    const int32_t my = std::abs(((curve.anchor1.y + curve.anchor2.y) >> 1) - curve.control.y);
    // The larger offset plus about half the smaller stands in for the distance without a square
    // root: offsets 1 and 0 give 1 and pass, 1 and 1 give 2 and fail.
    return mx + my - std::min(mx, my) / 2 < 2;
}

}  // namespace

int64_t SplitRules::heightOf(int32_t y1, int32_t y2) const {
    if (heightMeasure == HeightMeasure::kExact) return std::llabs(int64_t(y2) - y1);
    const int32_t difference = wrapSub(y2, y1);
    return difference == INT32_MIN ? 0 : std::abs(difference);
}

void EdgeSplitter::addCurve(const CURVE& curve) {
    // The pieces go to addPiece and not back here, so no piece is cut at a turn a second time
    // under this rule.
    if (!curve.isLine && m_rules.turnCut == TurnCut::kExactOnce) {
        CURVE first, second;
        if (cutAtExactTurn(curve, first, second)) {
            addHalves(first, second);
            return;
        }
    }
    addPiece(curve);
}

void EdgeSplitter::addHalves(const CURVE& first, const CURVE& second) {
    // The count is undone on the way out, so it measures nesting and not the number of splits, and
    // the next curve starts from 0.
    if (m_depth >= m_rules.maxSplitDepth) return;
    ++m_depth;
    addPiece(first);
    addPiece(second);
    --m_depth;
}

// Splits until the piece obeys the rules, then stores it top to bottom.
void EdgeSplitter::addPiece(const CURVE& piece) {
    const int32_t ymin = std::min(piece.anchor1.y, piece.anchor2.y),
                  ymax = std::max(piece.anchor1.y, piece.anchor2.y);
    const int8_t direction = piece.anchor1.y > piece.anchor2.y ? -1 : 1;
    const int64_t height = m_rules.heightOf(piece.anchor1.y, piece.anchor2.y);
    const int64_t width = std::llabs(int64_t(piece.anchor2.x) - piece.anchor1.x);
    const bool turnOutside = !piece.isLine && m_rules.turnCut == TurnCut::kFixedEveryPiece &&
                             !m_rules.controlWithinRows(piece.control.y, ymin, ymax);
    const bool fits = piece.isLine ? m_rules.lineFits(height, width) : m_rules.curveFits(height, width);
    if (turnOutside || !fits) {
        CURVE first, second;
        if (turnOutside)
            piece.splitAt(fixedTurnParameter(piece), first, second);
        else
            piece.split(first, second);
        addHalves(first, second);
        return;
    }
    // Comes after the splitting because a curve with both ends on one row can still bulge away
    // from it, and its pieces then have height.
    if (ymax == ymin) return;
    // Point by point rather than as one block, so that a piece its caller has just
    // written point by point is read back from where those writes went.
    CURVE ordered;
    // Swapping a quadratic's ends keeps its shape, so the control point stays; direction remembers
    // which way it ran.
    ordered.anchor1 = direction < 0 ? piece.anchor2 : piece.anchor1;
    ordered.control = piece.control;
    ordered.anchor2 = direction < 0 ? piece.anchor1 : piece.anchor2;
    ordered.isLine = piece.isLine;
    // Asked before the range test, so a piece halved for range is noted whole and its fitting
    // halves are noted again.
    if (!notePiece(ordered)) return;
    if (m_rules.shortCoordinates && hasLongCoordinate(ordered)) {
        addOutsideShortRange(piece, ordered, direction);
        return;
    }
    if (REdge* edge = store(ordered, direction)) {
        assert(runsTopToBottom(*edge));
        assert(ordered.isLine || m_rules.controlWithinRows(edge->cy, edge->y1, edge->y2));
        assert(ordered.isLine ? m_rules.lineFits(height, width) : m_rules.curveFits(height, width));
        assert(!m_rules.shortCoordinates || fitsShortRange(*edge));
    }
}

void EdgeSplitter::addOutsideShortRange(const CURVE& piece, const CURVE& ordered, int8_t direction) {
    constexpr int32_t lowest = SplitRules::kLowestShortCoordinate,
                      highest = SplitRules::kHighestShortCoordinate;
    const SRECT hull = ordered.hullBounds();
    if (hull.ymax < lowest || hull.ymin > highest) return;
    if (hull.xmax >= lowest && hull.xmin <= highest) {
        CURVE first, second;
        // Splits piece, not ordered: addPiece derives the direction from the ends again, and
        // ordered has lost an upward one.
        piece.split(first, second);
        addHalves(first, second);
        return;
    }
    // Dropping the piece would take a crossing from rows inside the range. One with x above 40000
    // on rows -40000 to 100 becomes a line at 32639 from row -32640 to 100.
    const int32_t x = hull.xmin > highest ? highest : lowest;
    CURVE side;
    side.setLine({x, std::max(ordered.anchor1.y, lowest)}, {x, std::min(ordered.anchor2.y, highest)});
    if (REdge* edge = store(side, direction)) {
        assert(int64_t(edge->y1) - edge->y2 <= m_rules.controlSlack());
        assert(fitsShortRange(*edge));
    }
}

REdge* EdgeSplitter::store(const CURVE& ordered, int8_t direction) {
    REdge* edge = newEdge();
    if (!edge) return nullptr;
    edge->x1 = ordered.anchor1.x, edge->y1 = ordered.anchor1.y;
    edge->cx = ordered.control.x, edge->cy = ordered.control.y;
    edge->x2 = ordered.anchor2.x, edge->y2 = ordered.anchor2.y;
    if (!ordered.isLine && m_rules.turnCut == TurnCut::kExactOnce)
        edge->cy = std::clamp(edge->cy, edge->y1, edge->y2);
    edge->isLine = ordered.isLine || (m_rules.nearChordIsLine && controlNearChord(ordered));
    edge->direction = direction;
    return edge;
}

}  // namespace render
