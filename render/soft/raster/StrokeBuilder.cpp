#include "render/soft/raster/StrokeBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "render/soft/raster/FixedPoint.h"

namespace render {

using Zunder::SPOINT;

namespace {

constexpr double kPi = 3.14159265358979323846;

SPOINT midpoint(SPOINT p, SPOINT q) {
    return SPOINT{(p.x + q.x) >> 1, (p.y + q.y) >> 1};
}
bool samePoint(SPOINT p, SPOINT q) {
    return p.x == q.x && p.y == q.y;
}
SPOINT rounded(double x, double y) {
    return SPOINT{int32_t(roundHalfAway(x)), int32_t(roundHalfAway(y))};
}

int32_t fastDistance(SPOINT p, SPOINT q) {
    return SPOINT::fastDistance(p, q);
}

bool isFlat(const Zunder::CURVE& curve) {
    return !curve.isSharplyBent();
}

// The cosine of the most a stroked piece may turn between its end tangents (30 degrees):
// the offset of such a piece, drawn as one quadratic, stays within about a tenth of a
// pixel of the exact offset.
constexpr double kCosMostPieceTurn = 0.86602540378443865;

bool turnsTooFar(double ax, double ay, double bx, double by) {
    const double lengths = std::hypot(ax, ay) * std::hypot(bx, by);
    return lengths > 0 && ax * bx + ay * by < kCosMostPieceTurn * lengths;
}

// Whether the segments p0-q0 and p1-q1 cross at a point inside both.
bool crosses(SPOINT p0, SPOINT q0, SPOINT p1, SPOINT q1) {
    auto side = [](SPOINT a, SPOINT b, SPOINT c) {
        const int64_t cross =
            (int64_t(b.x) - a.x) * (int64_t(c.y) - a.y) - (int64_t(b.y) - a.y) * (int64_t(c.x) - a.x);
        return cross > 0 ? 1 : cross < 0 ? -1 : 0;
    };
    return side(p0, q0, p1) * side(p0, q0, q1) < 0 && side(p1, q1, p0) * side(p1, q1, q0) < 0;
}

void splitHalf(const Zunder::CURVE& curve, Zunder::CURVE& first, Zunder::CURVE& second) {
    curve.split(first, second);
}

}  // namespace

StrokeBuilder::StrokeBuilder(int32_t aaScale, uint16_t styleFlags, uint16_t limit)
    : EdgeBuilder(nullptr, REdge::kNonZeroWinding),
      flags(styleFlags),
      miterLimit(limit),
      minWidth(std::max(aaScale, 1)) {}

void StrokeBuilder::setJoinsAndCaps(uint16_t styleFlags, uint16_t limit) {
    flags = styleFlags;
    miterLimit = limit;
}

void StrokeBuilder::setLineStyle(int32_t lineWidth, RColor* colour) {
    setColour(colour);
    hasPrevious = 0;
    width = std::max(lineWidth, minWidth);
    thick = width >= 4;
    lastPoint = SPOINT{INT32_MIN, INT32_MIN};
    m_hinted = (flags & kPixelHinting) && minWidth > 1;
    // The pixel count that picks centres or edges is taken from the width as given;
    // the stroke itself is then a whole number of pixels wide.
    m_hintWidth = width;
    if (m_hinted && width >= minWidth) width -= width % minWidth;
}

// Pixel centres for an odd pixel count, pixel edges for an even one.
SPOINT StrokeBuilder::snap(SPOINT p) const {
    const int32_t s = minWidth;
    if (s < 2) return p;
    const int32_t divisor = s == 8 ? 7 : s == 16 ? 15 : s;
    const bool odd = ((m_hintWidth / divisor) & 1) != 0;
    auto one = [&](int32_t v) { return odd ? ((v & ~(s - 1)) | (s / 2)) : ((v + s / 2) & ~(s - 1)); };
    return SPOINT{one(p.x), one(p.y)};
}

Zunder::CURVE StrokeBuilder::snapCurve(const Zunder::CURVE& curve) const {
    const int32_t s = minWidth;
    if (s < 2) return curve;
    if (m_hinted) {
        Zunder::CURVE out = curve;
        out.anchor1 = snap(curve.anchor1);
        out.control = snap(curve.control);
        out.anchor2 = snap(curve.anchor2);
        return out;
    }
    if (!curve.isLine || s > 4) return curve;
    // Long horizontal and vertical lines at scales 2 and 4 land on pixel edges or
    // centres so that 1, 2 and 3 pixel strokes stay crisp.
    const int32_t minimum = s == 2 ? 7 : 13;
    const bool toEdge = (s == 2 && width == 4) || (s == 4 && width == 8);
    const bool toCentre = (s == 2 && (width == 2 || width == 6)) || (s == 4 && (width == 4 || width == 12));
    if (!toEdge && !toCentre) return curve;
    auto place = [&](int32_t v) { return toEdge ? ((v + s / 2) & ~(s - 1)) : ((v & ~(s - 1)) | (s / 2)); };
    Zunder::CURVE out = curve;
    if (curve.anchor1.x == curve.anchor2.x && std::abs(curve.anchor2.y - curve.anchor1.y) >= minimum) {
        out.anchor1.x = out.anchor2.x = out.control.x = place(curve.anchor1.x);
    } else if (curve.anchor1.y == curve.anchor2.y && std::abs(curve.anchor2.x - curve.anchor1.x) >= minimum) {
        out.anchor1.y = out.anchor2.y = out.control.y = place(curve.anchor1.y);
    }
    return out;
}

void StrokeBuilder::addCurve(const Zunder::CURVE& given) {
    if (samePoint(given.anchor1, given.anchor2) && samePoint(given.anchor1, given.control)) {
        lastPoint = given.anchor2;
        return;
    }
    if (!thick && !m_hinted) {
        if (given.isLine) {
            thinLine(given.anchor1, given.anchor2);
        } else {
            thinCurve(given, 0);
        }
        lastPoint = given.anchor2;
        return;
    }
    strokeSegment(snapCurve(given));
    lastPoint = given.anchor2;
}

// A curve whose tangent turns through more than a right angle turns back on itself.
// With B(t) = start + 2t·u + t²·v (u = control - start, v = start - 2·control + end) half
// its derivative is u + t·v, which turns back at the apex of the parabola, where it is
// square to v and the curve is sharpest. The halving alone could leave the apex inside a
// piece turning by nearly half a circle, whose offset control, where its end tangents
// meet, would lie far out beyond the stroke. So such a curve, when its halving leaves a
// piece that turns too far, is cut at the apex and at the points either side where the
// tangent has turned 45 degrees from it (a parameter
// |u x v| / |v|² away, where they lie inside the curve): every piece then turns by at
// most 45 degrees near the apex and by less than a right angle anywhere. The tangents at
// the cuts are given, not taken from the derivative, which near a reversal along a line
// is too short there to have a direction: at the apex it is square to v on the side u
// lies, at the other cuts that turned 45 degrees towards -v before it and +v after.
void StrokeBuilder::findTurningCuts(const Zunder::CURVE& curve) {
    m_cutCount = 0;
    if (curve.isLine) return;
    const double ux = double(curve.control.x) - curve.anchor1.x,
                 uy = double(curve.control.y) - curve.anchor1.y;
    const double wx = double(curve.anchor2.x) - curve.control.x,
                 wy = double(curve.anchor2.y) - curve.control.y;
    if (ux * wx + uy * wy >= 0) return;
    const double vx = wx - ux, vy = wy - uy, squared = vx * vx + vy * vy;
    const double apex = -(ux * vx + uy * vy) / squared;
    if (!(apex > 0 && apex < 1)) return;
    const double cross = ux * vy - uy * vx, length = std::sqrt(squared);
    const Vec axis{vx / length, vy / length};
    const Vec across = cross > 0 ? Vec{axis.y, -axis.x} : Vec{-axis.y, axis.x};
    const double reach = std::abs(cross) / squared;
    auto turned = [&](double towards) {
        return Vec{(across.x + towards * axis.x) * M_SQRT1_2, (across.y + towards * axis.y) * M_SQRT1_2};
    };
    if (apex - reach > 0) m_cuts[m_cutCount++] = Cut{apex - reach, turned(-1)};
    m_cuts[m_cutCount++] = Cut{apex, across};
    if (apex + reach < 1) m_cuts[m_cutCount++] = Cut{apex + reach, turned(1)};
}

SPOINT StrokeBuilder::offsetPoint(SPOINT p, Vec normal, double sign) const {
    return offsetPoint(Vec{double(p.x), double(p.y)}, normal, sign);
}

SPOINT StrokeBuilder::offsetPoint(Vec p, Vec normal, double sign) const {
    return rounded(p.x + sign * normal.x, p.y + sign * normal.y);
}

// `part` is the stretch of `whole` from parameter `from` to `to`. It is halved while it
// is not flat or turns too far, at most 5 levels deep (32 pieces); each piece's exact
// geometry is cut from `whole`, so the tangents of small pieces carry no rounding. The
// tangents given at `from` and `to` (not zero) go to the pieces that end there; a part
// of no length turning between two given tangents is kept as a piece, a turn on the spot.
void StrokeBuilder::collectPieces(const Zunder::CURVE& whole, const Zunder::CURVE& part, double from,
                                  double to, Vec fromTangent, Vec toTangent, std::vector<Piece>& pieces) {
    const Vec a{double(whole.anchor1.x), double(whole.anchor1.y)};
    // B(t) = a + 2t·u + t²·v; half its derivative is u + t·v.
    const Vec u{whole.control.x - a.x, whole.control.y - a.y};
    const Vec v{a.x - 2.0 * whole.control.x + whole.anchor2.x, a.y - 2.0 * whole.control.y + whole.anchor2.y};
    const Vec d0{u.x + from * v.x, u.y + from * v.y}, d1{u.x + to * v.x, u.y + to * v.y};
    const bool tooBent = !part.isLine && (!isFlat(part) || turnsTooFar(d0.x, d0.y, d1.x, d1.y));
    if (tooBent && depth < kMaxDepth) {
        Zunder::CURVE first, second;
        splitHalf(part, first, second);
        const double middle = (from + to) / 2;
        ++depth;
        collectPieces(whole, first, from, middle, fromTangent, Vec{0, 0}, pieces);
        collectPieces(whole, second, middle, to, Vec{0, 0}, toTangent, pieces);
        --depth;
        return;
    }
    if (part.isLine) {
        if (!samePoint(part.anchor1, part.anchor2))
            pieces.push_back(Piece{a, {}, {double(part.anchor2.x), double(part.anchor2.y)}, true});
        return;
    }
    auto at = [&](double t) { return Vec{a.x + t * (2 * u.x + t * v.x), a.y + t * (2 * u.y + t * v.y)}; };
    const Vec start = at(from), end = at(to);
    const double span = to - from;
    const bool turnsOnTheSpot = (fromTangent.x != toTangent.x || fromTangent.y != toTangent.y) &&
                                (fromTangent.x != 0 || fromTangent.y != 0) &&
                                (toTangent.x != 0 || toTangent.y != 0);
    if (start.x != end.x || start.y != end.y || turnsOnTheSpot)
        pieces.push_back(
            Piece{start, {start.x + span * d0.x, start.y + span * d0.y}, end, false, fromTangent, toTangent});
}

// Strokes one segment from its pieces. The offset pieces on both sides of a run of
// pieces form one closed loop, the right side forward and the left side back. Where a
// bend is tighter than half the width the offset on its inner side runs backwards and
// such a loop would wind the other way there, taking coverage away from whatever it
// overlaps; a piece whose cross lines (from its right offset to its left one at either
// end) cross is that case, and is drawn as its own loop through its four offset corners
// in their order round the outside, which covers the same ground winding one way.
void StrokeBuilder::strokeSegment(const Zunder::CURVE& curve) {
    std::vector<Piece>& pieces = m_pieces;
    pieces.clear();
    collectPieces(curve, curve, 0, 1, Vec{0, 0}, Vec{0, 0}, pieces);
    auto turnsTooFarAt = [](const Piece& piece) {
        return !piece.isLine && turnsTooFar(piece.control.x - piece.start.x, piece.control.y - piece.start.y,
                                            piece.end.x - piece.control.x, piece.end.y - piece.control.y);
    };
    findTurningCuts(curve);
    if (m_cutCount > 0 && std::any_of(pieces.begin(), pieces.end(), turnsTooFarAt)) {
        // The halving ran out of depth at the apex. The cuts stand for the first
        // halvings, so one curve still gives at most 32 pieces. Each part's integer
        // curve, which only the flatness test reads, is rounded from the exact one.
        pieces.clear();
        const int levels = m_cutCount == 1 ? 1 : 2;
        const Vec a{double(curve.anchor1.x), double(curve.anchor1.y)};
        const Vec u{curve.control.x - a.x, curve.control.y - a.y};
        const Vec v{a.x - 2.0 * curve.control.x + curve.anchor2.x,
                    a.y - 2.0 * curve.control.y + curve.anchor2.y};
        auto at = [&](double t) { return Vec{a.x + t * (2 * u.x + t * v.x), a.y + t * (2 * u.y + t * v.y)}; };
        depth += levels;
        double from = 0;
        Vec fromTangent{0, 0};
        for (int i = 0; i <= m_cutCount; ++i) {
            const double to = i < m_cutCount ? m_cuts[i].t : 1;
            const Vec toTangent = i < m_cutCount ? m_cuts[i].tangent : Vec{0, 0};
            const Vec p = at(from), q = at(to);
            const Vec control{p.x + (to - from) * (u.x + from * v.x), p.y + (to - from) * (u.y + from * v.y)};
            collectPieces(curve,
                          quadCurve(rounded(p.x, p.y), rounded(control.x, control.y), rounded(q.x, q.y)),
                          from, to, fromTangent, toTangent, pieces);
            from = to;
            fromTangent = toTangent;
        }
        depth -= levels;
    }
    if (pieces.empty()) return;
    auto unit = [](double x, double y) {
        const double length = std::hypot(x, y);
        return length > 0 ? Vec{x / length, y / length} : Vec{0, 0};
    };
    auto same = [](Vec p, Vec q) { return p.x == q.x && p.y == q.y; };
    const double half = width / 2.0;
    Loop& body = m_body;
    body.segments.clear();
    std::vector<Zunder::CURVE>& leftSide = m_leftSide;
    leftSide.clear();
    Vec firstDirection{}, lastDirection{};
    SPOINT previousRight{}, previousLeft{}, runRight{}, runLeft{};
    auto closeRun = [&] {
        body.lineTo(previousRight, previousLeft);
        for (auto piece = leftSide.rbegin(); piece != leftSide.rend(); ++piece)
            body.segments.push_back(*piece);
        body.lineTo(runLeft, runRight);
        emit(body);
        body.segments.clear();
        leftSide.clear();
    };
    for (size_t index = 0; index < pieces.size(); ++index) {
        const Piece& piece = pieces[index];
        const Vec s = piece.start, e = piece.end;
        Vec t0, t1;
        if (piece.isLine || same(piece.control, s) || same(piece.control, e)) {
            t0 = t1 = unit(e.x - s.x, e.y - s.y);
        } else {
            t0 = unit(piece.control.x - s.x, piece.control.y - s.y);
            t1 = unit(e.x - piece.control.x, e.y - piece.control.y);
        }
        if (!piece.isLine && !same(piece.startTangent, Vec{0, 0})) t0 = piece.startTangent;
        if (!piece.isLine && !same(piece.endTangent, Vec{0, 0})) t1 = piece.endTangent;
        const Vec n0{-t0.y * half, t0.x * half}, n1{-t1.y * half, t1.x * half};
        const SPOINT r0 = offsetPoint(s, n0, -1), r1 = offsetPoint(e, n1, -1);
        const SPOINT l0 = offsetPoint(s, n0, 1), l1 = offsetPoint(e, n1, 1);
        if (index == 0) {
            firstDirection = t0;
            previousRight = runRight = r0;
            previousLeft = runLeft = l0;
        }
        Zunder::CURVE right = lineCurve(r0, r1), left = lineCurve(l0, l1);
        if (!piece.isLine) {
            // Each offset curve's control is where its end tangents meet.
            auto offsetControl = [&](double sign) {
                const double ax = s.x + sign * n0.x, ay = s.y + sign * n0.y;
                const double bx = e.x + sign * n1.x, by = e.y + sign * n1.y;
                const double cross = t0.x * t1.y - t0.y * t1.x;
                if (std::abs(cross) < 1e-9) return rounded((ax + bx) / 2, (ay + by) / 2);
                const double u = ((bx - ax) * t1.y - (by - ay) * t1.x) / cross;
                return rounded(ax + u * t0.x, ay + u * t0.y);
            };
            right = quadCurve(r0, offsetControl(-1), r1);
            left = quadCurve(l0, offsetControl(1), l1);
        }
        if (crosses(r0, l0, r1, l1)) {
            if (!body.segments.empty()) closeRun();
            Loop& hull = m_outline;
            hull.segments.clear();
            if (!samePoint(previousRight, r0)) hull.lineTo(previousRight, r0);
            hull.segments.push_back(right);
            hull.lineTo(r1, previousLeft);
            if (!samePoint(previousLeft, l0)) hull.lineTo(previousLeft, l0);
            hull.segments.push_back(left);
            hull.lineTo(l1, previousRight);
            emit(hull);
            runRight = r1;
            runLeft = l1;
        } else {
            if (!samePoint(previousRight, r0)) body.lineTo(previousRight, r0);
            if (!samePoint(l0, previousLeft)) leftSide.push_back(lineCurve(l0, previousLeft));
            body.segments.push_back(right);
            Zunder::CURVE back;
            left.reversed(back);
            leftSide.push_back(back);
        }
        previousRight = r1;
        previousLeft = l1;
        lastDirection = t1;
    }
    if (!body.segments.empty()) closeRun();

    const SPOINT s = curve.anchor1;
    if (hasPrevious) {
        joinAt(s, endDirection, firstDirection);
    } else {
        startPoint = s;
        startDirection = firstDirection;
        hasPrevious = 1;
    }
    endPoint = curve.anchor2;
    endDirection = lastDirection;
}

// Emits a closed loop, reversed when needed so that every loop winds the same way.
void StrokeBuilder::emit(Loop& loop) {
    double area = 0;
    for (const Zunder::CURVE& segment : loop.segments) {
        area += double(segment.anchor1.x) * segment.anchor2.y - double(segment.anchor2.x) * segment.anchor1.y;
        if (!segment.isLine) {
            // A quadratic adds two thirds of its control triangle.
            const SPOINT a = segment.anchor1, c = segment.control, b = segment.anchor2;
            area += 2.0 / 3.0 *
                    ((double(c.x) - a.x) * (double(b.y) - a.y) - (double(c.y) - a.y) * (double(b.x) - a.x));
        }
    }
    const bool reverse = area < 0;
    for (const Zunder::CURVE& segment : loop.segments) {
        const SPOINT from = reverse ? segment.anchor2 : segment.anchor1;
        const SPOINT to = reverse ? segment.anchor1 : segment.anchor2;
        if (segment.isLine) {
            addLine(from, to);
        } else {
            EdgeBuilder::addCurve(from, segment.control, to);
        }
    }
}

// The join fills the gap on the outer side of the turn; the inner side is covered by
// the two bodies already.
void StrokeBuilder::joinAt(SPOINT centre, Vec incoming, Vec outgoing) {
    const double half = width / 2.0;
    const Vec nIn{-incoming.y * half, incoming.x * half}, nOut{-outgoing.y * half, outgoing.x * half};
    const double turn = incoming.x * outgoing.y - incoming.y * outgoing.x;
    const double along = incoming.x * outgoing.x + incoming.y * outgoing.y;
    const uint16_t join = flags & kJoinMask;
    if (std::abs(turn) < 1e-6) {
        if (along > 0) return;
        if (join == kJoinRound) dot(centre);
        return;
    }
    const double side = turn > 0 ? -1 : 1;
    const SPOINT a = offsetPoint(centre, nIn, side), b = offsetPoint(centre, nOut, side);
    Loop& wedge = m_outline;
    wedge.segments.clear();
    if (join == kJoinRound) {
        wedge.lineTo(centre, a);
        roundJoin(a, b, centre, Vec{incoming.x - outgoing.x, incoming.y - outgoing.y}, wedge);
        wedge.lineTo(b, centre);
    } else if (join == kJoinMiter) {
        wedge.lineTo(centre, a);
        miterJoin(centre, a, incoming, b, outgoing, wedge);
        wedge.lineTo(b, centre);
    } else {
        wedge.lineTo(centre, a);
        wedge.lineTo(a, b);
        wedge.lineTo(b, centre);
    }
    emit(wedge);
}

// Appends the arc from `from` to `to` around `centre` on the side `outward` points to,
// one quadratic per started 45 degrees; points closer than 5 sub-pixels get a straight
// edge. The side is given rather than taken as the short way round: near a half turn
// the points, rounded to whole sub-pixels, can put the short way on the inner side.
void StrokeBuilder::roundJoin(SPOINT from, SPOINT to, SPOINT centre, Vec outward, Loop& loop) {
    if (fastDistance(from, to) < 5) {
        loop.lineTo(from, to);
        return;
    }
    const double a0 = std::atan2(from.y - centre.y, from.x - centre.x);
    double sweep = std::atan2(to.y - centre.y, to.x - centre.x) - a0;
    while (sweep > kPi) sweep -= 2 * kPi;
    while (sweep <= -kPi) sweep += 2 * kPi;
    const double middle = a0 + sweep / 2;
    if (std::cos(middle) * outward.x + std::sin(middle) * outward.y < 0)
        sweep += sweep > 0 ? -2 * kPi : 2 * kPi;
    const double radius = width / 2.0;
    const int pieces = std::max(1, int(std::ceil(std::abs(sweep) / (kPi / 4) - 1e-9)));
    const double step = sweep / pieces;
    const double reach = radius / std::cos(step / 2);
    SPOINT at = from;
    for (int piece = 0; piece < pieces; ++piece) {
        const double start = a0 + piece * step, middle = start + step / 2, end = start + step;
        const SPOINT control =
            rounded(centre.x + reach * std::cos(middle), centre.y + reach * std::sin(middle));
        const SPOINT next = piece + 1 == pieces ? to
                                                : rounded(centre.x + radius * std::cos(end),
                                                          centre.y + radius * std::sin(end));
        loop.segments.push_back(quadCurve(at, control, next));
        at = next;
    }
}

// A miter reaches the tip where the two offset lines meet while twice its distance
// from the centre stays within the limit (miterLimit x width / 256); beyond it the
// miter is cut square to the centre-to-tip direction at half the limit.
void StrokeBuilder::miterJoin(SPOINT centre, SPOINT from, Vec fromDirection, SPOINT to, Vec toDirection,
                              Loop& loop) {
    const double cross = fromDirection.x * toDirection.y - fromDirection.y * toDirection.x;
    if (std::abs(cross) < 1e-9) {
        loop.lineTo(from, to);
        return;
    }
    const double dx = to.x - from.x, dy = to.y - from.y;
    const double s = (dx * toDirection.y - dy * toDirection.x) / cross;
    if (s <= 0) {
        loop.lineTo(from, to);
        return;
    }
    const double tipX = from.x + s * fromDirection.x, tipY = from.y + s * fromDirection.y;
    const double distance = std::hypot(tipX - centre.x, tipY - centre.y);
    const double limit = double(miterLimit) * width / 256.0;
    const SPOINT tip = rounded(tipX, tipY);
    if (2 * distance <= limit) {
        loop.lineTo(from, tip);
        loop.lineTo(tip, to);
        return;
    }
    const double ux = (tipX - centre.x) / distance, uy = (tipY - centre.y) / distance;
    const double cut = limit / 2;
    const double fromAlong = (from.x - centre.x) * ux + (from.y - centre.y) * uy;
    const double toAlong = (to.x - centre.x) * ux + (to.y - centre.y) * uy;
    const double fromRate = fromDirection.x * ux + fromDirection.y * uy;
    const double toRate = toDirection.x * ux + toDirection.y * uy;
    if (fromAlong >= cut || toAlong >= cut || std::abs(fromRate) < 1e-9 || std::abs(toRate) < 1e-9) {
        loop.lineTo(from, to);
        return;
    }
    const double s1 = (cut - fromAlong) / fromRate;
    const double s2 = (toAlong - cut) / toRate;
    const SPOINT first = rounded(from.x + s1 * fromDirection.x, from.y + s1 * fromDirection.y);
    const SPOINT second = rounded(to.x - s2 * toDirection.x, to.y - s2 * toDirection.y);
    loop.lineTo(from, first);
    loop.lineTo(first, second);
    loop.lineTo(second, to);
}

void StrokeBuilder::cap(SPOINT point, Vec outward, uint16_t style) {
    const double half = width / 2.0;
    const Vec normal{-outward.y * half, outward.x * half};
    const SPOINT left = offsetPoint(point, normal, 1), right = offsetPoint(point, normal, -1);
    Loop& loop = m_outline;
    loop.segments.clear();
    if (style == 0) {
        // Two quarter arcs through the point straight ahead.
        const SPOINT ahead = rounded(point.x + outward.x * half, point.y + outward.y * half);
        loop.lineTo(point, left);
        roundJoin(left, ahead, point, outward, loop);
        roundJoin(ahead, right, point, outward, loop);
        loop.lineTo(right, point);
    } else if (style == 2) {
        const SPOINT leftAhead = rounded(left.x + outward.x * half, left.y + outward.y * half);
        const SPOINT rightAhead = rounded(right.x + outward.x * half, right.y + outward.y * half);
        loop.lineTo(left, leftAhead);
        loop.lineTo(leftAhead, rightAhead);
        loop.lineTo(rightAhead, right);
        loop.lineTo(right, left);
    } else {
        return;
    }
    emit(loop);
}

// A zero-length stroke: a disc, a square or, for a thin stroke, a small square.
void StrokeBuilder::dot(SPOINT point) {
    const uint16_t endCap = flags & kEndCapMask;
    if (!thick && !m_hinted) {
        if (endCap == kEndCapNone) return;
        thinLine(point, SPOINT{point.x + width, point.y});
        return;
    }
    if (m_hinted) point = snap(point);
    if (endCap == kEndCapSquare) {
        const int32_t half = width / 2;
        Loop& loop = m_outline;
        loop.segments.clear();
        const SPOINT a{point.x - half, point.y - half}, b{point.x + width - half, point.y - half};
        const SPOINT c{point.x + width - half, point.y + width - half},
            d{point.x - half, point.y + width - half};
        loop.lineTo(a, b);
        loop.lineTo(b, c);
        loop.lineTo(c, d);
        loop.lineTo(d, a);
        emit(loop);
        return;
    }
    cap(point, Vec{1, 0}, 0);
    cap(point, Vec{-1, 0}, 0);
}

void StrokeBuilder::finish() {
    if (hasPrevious) {
        const bool closed = !(flags & kNoClose) && samePoint(endPoint, startPoint);
        if (closed) {
            joinAt(startPoint, endDirection, startDirection);
        } else {
            auto capStyle = [](uint16_t bits) { return uint16_t(bits == 0 ? 0 : bits == 1 ? 1 : 2); };
            cap(endPoint, endDirection, capStyle(uint16_t((flags & kEndCapMask) >> 8)));
            cap(startPoint, Vec{-startDirection.x, -startDirection.y},
                capStyle(uint16_t((flags & kStartCapMask) >> 6)));
        }
    } else if (lastPoint.x != INT32_MIN) {
        dot(lastPoint);
    }
    hasPrevious = 0;
    lastPoint = SPOINT{INT32_MIN, INT32_MIN};
}

// A band one to three sub-pixels wide along the minor axis of the segment.
void StrokeBuilder::thinLine(SPOINT from, SPOINT to) {
    const bool alongY = std::abs(to.x - from.x) >= std::abs(to.y - from.y);
    const int normal = alongY ? (from.x - to.x > 0 ? 1 : -1) : (to.y - from.y > 0 ? 1 : -1);
    int32_t low = 0, high = 1;
    if (width == 2) {
        low = -1, high = 1;
    } else if (width >= 3) {
        low = normal > 0 ? -2 : -1;
        high = normal > 0 ? 1 : 2;
    }
    auto moved = [&](SPOINT p, int32_t by) { return alongY ? SPOINT{p.x, p.y + by} : SPOINT{p.x + by, p.y}; };
    Loop& band = m_outline;
    band.segments.clear();
    band.lineTo(moved(from, low), moved(to, low));
    band.lineTo(moved(to, low), moved(to, high));
    band.lineTo(moved(to, high), moved(from, high));
    band.lineTo(moved(from, high), moved(from, low));
    emit(band);
}

// Curves are halved until they are close to straight and drawn as bands.
void StrokeBuilder::thinCurve(const Zunder::CURVE& curve, int level) {
    const int32_t bend = fastDistance(curve.control, midpoint(curve.anchor1, curve.anchor2));
    if (bend > 1 && level < 8) {
        Zunder::CURVE first, second;
        splitHalf(curve, first, second);
        thinCurve(first, level + 1);
        thinCurve(second, level + 1);
        return;
    }
    thinLine(curve.anchor1, curve.anchor2);
}

}  // namespace render
