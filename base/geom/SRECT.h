#pragma once
// An axis-aligned rectangle in twips, its fields in the order xmin, xmax, ymin, ymax (not
// x, y, width, height). Edges are inclusive: a rectangle with xmin == xmax is not empty.
//
// Empty is xmin == kEmpty (2^27 - 1, not INT32_MAX); only xmin is tested, and every
// operation that makes an empty rectangle writes kEmpty into all four fields.

#include <cstdint>

#include "base/geom/SPOINT.h"

namespace Zunder {

struct SRECT {
    static constexpr int32_t kEmpty = 0x7FFFFFF;
    static constexpr int32_t kHugeMin = -0x400000;
    static constexpr int32_t kHugeMax = 0x3FFFFF;

    int32_t xmin = 0;
    int32_t xmax = 0;
    int32_t ymin = 0;
    int32_t ymax = 0;

    bool isEmpty() const { return xmin == kEmpty; }
    void setEmpty() { xmin = xmax = ymin = ymax = kEmpty; }
    void setHuge() {
        xmin = ymin = kHugeMin;
        xmax = ymax = kHugeMax;
    }

    // Corners 0..3 (xmin, ymax), (xmax, ymax), (xmax, ymin), (xmin, ymin); edge
    // midpoints 4..7 (bottom, right, top, left); the centre for any other index.
    SPOINT getPoint(int index) const;

    // Maps `r`, given relative to the frame `s`, into this rectangle's frame, in place.
    void mapFromFrame(const SRECT& s, const SRECT& r);

    static void setUnion(SRECT& out, const SRECT& a, const SRECT& b);
    // Touching edges give a rectangle of zero width or height, not an empty one.
    static void setIntersection(SRECT& out, const SRECT& a, const SRECT& b);
    static bool nearlyEquals(const SRECT& a, const SRECT& b, int32_t tolerance);
    // a is not empty and the two share a point; touching edges count.
    static bool intersects(const SRECT& a, const SRECT& b);
    // Moves every edge of a non-empty rectangle inwards by d (outwards for a negative
    // d); edges that cross make it empty.
    static void inset(SRECT& rect, int32_t d);
    static void outset(SRECT& rect, int32_t d) { inset(rect, -d); }
    // Widens the rectangle to contain p; an empty rectangle becomes the point.
    static void includePoint(SRECT& rect, SPOINT p);
    // Width times height of a non-empty rectangle, in 32 bits.
    static uint32_t area(const SRECT& rect) {
        return uint32_t(rect.xmax - rect.xmin) * uint32_t(rect.ymax - rect.ymin);
    }
};

static_assert(sizeof(SRECT) == 16);

}  // namespace Zunder
