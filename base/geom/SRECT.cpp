/*
 * Does rectangle arithmetic on edge coordinates: picking anchor points, remapping between frames,
 * merging, overlapping, insetting and comparing. Edges are inclusive. Emptiness is a state asked
 * through isEmpty and set through setEmpty; unions, insets and intersections check it before using
 * coordinates, while getPoint and mapFromFrame read the edges without asking.
 */
#include "base/geom/SRECT.h"

#include <algorithm>
#include <cstdlib>

namespace Zunder {

// Indices 0 to 3 are the corners, counter-clockwise on screen from the bottom left since y grows
// downwards; 4 to 7 are the edge midpoints, turning the same way from the bottom.
SPOINT SRECT::getPoint(int index) const {
    // The shift rounds down, so edges -3 and 0 give the middle -2.
    const int32_t mx = int32_t(uint32_t(xmin) + uint32_t(xmax)) >> 1;
    const int32_t my = int32_t(uint32_t(ymin) + uint32_t(ymax)) >> 1;
    switch (index) {
        case 0:
            return {xmin, ymax};
        case 1:
            return {xmax, ymax};
        case 2:
            return {xmax, ymin};
        case 3:
            return {xmin, ymin};
        case 4:
            return {mx, ymax};
        case 5:
            return {xmax, my};
        case 6:
            return {mx, ymin};
        case 7:
            return {xmin, my};
        default:
            return {mx, my};
    }
}

// Per axis: each edge of r keeps its offset from the matching edge of s, scaled by the
// ratio of the two frames' sizes, in 32-bit products and truncating divisions. Both
// sizes of this frame are read before it is written.
void SRECT::mapFromFrame(const SRECT& s, const SRECT& r) {
    const int32_t tw = xmax - xmin, th = ymax - ymin;
    int32_t sw = s.xmax - s.xmin, sh = s.ymax - s.ymin;
    // A source frame without width or height divides by 1 rather than 0.
    if (sw == 0) sw = 1;
    if (sh == 0) sh = 1;
    auto scaled = [](int32_t offset, int32_t size, int32_t divisor) {
        return int32_t(uint32_t(offset) * uint32_t(size)) / divisor;
    };
    // With this frame 0..200, s 0..100 and r 10..90, the offsets 10 and -10 double and the result
    // is 20..180.
    const int32_t newXmin = xmin + scaled(r.xmin - s.xmin, tw, sw);
    const int32_t newXmax = xmax + scaled(r.xmax - s.xmax, tw, sw);
    const int32_t newYmin = ymin + scaled(r.ymin - s.ymin, th, sh);
    const int32_t newYmax = ymax + scaled(r.ymax - s.ymax, th, sh);
    xmin = newXmin;
    xmax = newXmax;
    ymin = newYmin;
    ymax = newYmax;
}

void SRECT::setUnion(SRECT& out, const SRECT& a, const SRECT& b) {
    if (a.isEmpty()) {
        out = b;
    } else if (b.isEmpty()) {
        out = a;
    } else {
        out = {std::min(a.xmin, b.xmin), std::max(a.xmax, b.xmax), std::min(a.ymin, b.ymin),
               std::max(a.ymax, b.ymax)};
    }
}

bool SRECT::intersects(const SRECT& a, const SRECT& b) {
    // Touching counts: 0..10 and 10..20 intersect.
    return !a.isEmpty() && a.xmin <= b.xmax && b.xmin <= a.xmax && a.ymin <= b.ymax && b.ymin <= a.ymax;
}

void SRECT::inset(SRECT& rect, int32_t d) {
    if (rect.isEmpty()) return;
    rect.xmin += d;
    rect.xmax -= d;
    rect.ymin += d;
    rect.ymax -= d;
    // A width of 10 inset by 5 keeps a zero-width rectangle; inset by 6 its edges cross and it
    // becomes empty.
    if (rect.xmin > rect.xmax || rect.ymin > rect.ymax) rect.setEmpty();
}

// x is tested against xmin before xmax (and y likewise), so a point left of xmin never
// moves xmax.
void SRECT::includePoint(SRECT& rect, SPOINT p) {
    if (rect.isEmpty()) {
        // The first point replaces the empty state outright, so its old coordinates never take
        // part in the comparisons below.
        rect = {p.x, p.x, p.y, p.y};
        return;
    }
    if (p.x < rect.xmin)
        rect.xmin = p.x;
    else if (p.x > rect.xmax)
        rect.xmax = p.x;
    if (p.y < rect.ymin)
        rect.ymin = p.y;
    else if (p.y > rect.ymax)
        rect.ymax = p.y;
}

void SRECT::setIntersection(SRECT& out, const SRECT& a, const SRECT& b) {
    if (a.isEmpty() || b.isEmpty()) {
        out.setEmpty();
        return;
    }
    // Built apart from out, so out may be a or b.
    const SRECT both{std::max(a.xmin, b.xmin), std::min(a.xmax, b.xmax), std::max(a.ymin, b.ymin),
                     std::min(a.ymax, b.ymax)};
    if (both.xmin <= both.xmax && both.ymin <= both.ymax) {
        out = both;
    } else {
        out.setEmpty();
    }
}

bool SRECT::nearlyEquals(const SRECT& a, const SRECT& b, int32_t tolerance) {
    // Two empty rectangles match whatever their coordinates; an empty one never matches a
    // non-empty one.
    if (a.isEmpty() || b.isEmpty()) return a.isEmpty() && b.isEmpty();
    // The difference is taken in 64 bits because two distant 32-bit edges could overflow it.
    auto near = [tolerance](int32_t p, int32_t q) { return std::llabs(int64_t(p) - q) <= tolerance; };
    return near(a.xmin, b.xmin) && near(a.xmax, b.xmax) && near(a.ymin, b.ymin) && near(a.ymax, b.ymax);
}

}  // namespace Zunder
