#include "display/swf/EdgeCollector.h"

#include <algorithm>
#include <cstdlib>

#include "base/geom/FixedArithmetic.h"
#include "player/CorePlayer.h"
#include "render/soft/fills/RColor.h"
#include "render/soft/raster/EdgeAllocator.h"
#include "render/soft/raster/REdge.h"

namespace coreplayer {

using render::RColor;
using render::REdge;
using Zunder::CURVE;
using Zunder::SRECT;

namespace {

constexpr int32_t kLowestShortCoordinate = -32640;
constexpr int32_t kHighestShortCoordinate = 32639;

// The parameter of a curve's y extremum, 16.16; the quotient saturates when the
// denominator vanishes.
int32_t yExtremumParameter(const CURVE& curve) {
    const int32_t numerator = curve.anchor1.y - curve.control.y;
    const int32_t denominator = curve.anchor1.y - 2 * curve.control.y + curve.anchor2.y;
    if (numerator == 0) return 0;
    if (denominator == 0) return numerator < 0 ? int32_t(0x80000000) : 0x7FFFFFFF;
    return Zunder::fixedQuotient(numerator, denominator);
}

bool hasLongCoordinate(const CURVE& c) {
    for (int32_t v : {c.anchor1.x, c.anchor1.y, c.control.x, c.control.y, c.anchor2.x, c.anchor2.y})
        if (v >= 32768 || v <= -32768) return true;
    return false;
}

bool isPaintFill(const RColor* colour) {
    return colour && (colour->kind == RColor::kBitmap || colour->kind == RColor::kGradient);
}

void uniteExtent(RColor* colour, int index, const SRECT& bounds) {
    SRECT& extent = colour->getFillExtent()[index];
    SRECT::setUnion(extent, extent, bounds);
}

}  // namespace

EdgeCollector::EdgeCollector(CorePlayer* owner, DisplayList* list, REdge** head)
    : version(owner->getEffectiveSwfVersion()), player(owner), displayList(list), listHead(head) {}

bool EdgeCollector::addHalves(const CURVE& first, const CURVE& second) {
    if (depth > kMaxSplitDepth) return false;
    ++depth;
    addCurve(first);
    addCurve(second);
    --depth;
    return true;
}

// Splits until the curve obeys the size rules, then stores it top to bottom.
void EdgeCollector::addCurve(const CURVE& curve) {
    const int32_t y0 = curve.anchor1.y, y2 = curve.anchor2.y;
    const int32_t ymin = std::min(y0, y2), ymax = std::max(y0, y2);
    const int8_t direction = y0 > y2 ? -1 : 1;
    const int32_t xTop = y0 > y2 ? curve.anchor2.x : curve.anchor1.x;
    const int32_t xBottom = y0 > y2 ? curve.anchor1.x : curve.anchor2.x;
    const int64_t width = std::llabs(int64_t(xBottom) - xTop);
    CURVE first, second;
    if (curve.isLine) {
        if (version < 13 && (int64_t(ymax) - ymin > 32768 || width > 32768)) {
            curve.split(first, second);
            addHalves(first, second);
            return;
        }
    } else {
        const int32_t cy = curve.control.y;
        if (int64_t(cy) <= int64_t(ymin) - 3 || int64_t(cy) >= int64_t(ymax) + 3) {
            curve.splitAt(yExtremumParameter(curve), first, second);
            addHalves(first, second);
            return;
        }
        const bool heightOverflows = ymax >= 1 && ((ymax - ymin) & ymin) < 0;
        if (int64_t(ymax) - ymin > 256 || heightOverflows || (version >= 8 && width >= 257)) {
            curve.split(first, second);
            addHalves(first, second);
            return;
        }
    }
    if (ymax == ymin) return;
    CURVE ordered = curve;
    if (direction < 0) ordered.reverse();
    addBounds(ordered);
    if (boundsMode & kBoundsOnly) return;
    if (version < 13 && hasLongCoordinate(ordered)) {
        const SRECT hull = ordered.hullBounds();
        if (hull.ymax < kLowestShortCoordinate || hull.ymin > kHighestShortCoordinate) return;
        if (hull.xmax >= kLowestShortCoordinate && hull.xmin <= kHighestShortCoordinate) {
            curve.split(first, second);
            addHalves(first, second);
            return;
        }
        const int32_t x = hull.xmin > kHighestShortCoordinate ? kHighestShortCoordinate : kLowestShortCoordinate;
        CURVE vertical;
        vertical.setLine({x, std::max(ordered.anchor1.y, kLowestShortCoordinate)},
                         {x, std::min(ordered.anchor2.y, kHighestShortCoordinate)});
        storeEdge(vertical, direction);
        return;
    }
    storeEdge(ordered, direction);
}

void EdgeCollector::addBounds(const CURVE& curve) {
    if (boundsMode == 0) return;
    CURVE mapped = curve;
    if (hasMatrix) {
        matrix.transformPoint(curve.anchor1, mapped.anchor1);
        matrix.transformPoint(curve.control, mapped.control);
        matrix.transformPoint(curve.anchor2, mapped.anchor2);
    }
    const SRECT bounds = mapped.tightBounds();
    for (RColor* colour : {fill0, fill1}) {
        if (!colour) continue;
        if ((boundsMode & kFirstExtentOfPaintFills) ? isPaintFill(colour) : (boundsMode & kFirstExtentOfAnyFill) != 0)
            uniteExtent(colour, 0, bounds);
        if ((boundsMode & kSecondExtentOfPaintFills) && isPaintFill(colour)) uniteExtent(colour, 1, bounds);
    }
}

// The control point counts as on the chord when it lies within about two units of
// the chord's midpoint.
void EdgeCollector::storeEdge(const CURVE& curve, int8_t direction) {
    REdge* edge = player->edgeAllocator.allocate();
    if (!edge) return;
    edge->x1 = curve.anchor1.x, edge->y1 = curve.anchor1.y;
    edge->cx = curve.control.x, edge->cy = curve.control.y;
    edge->x2 = curve.anchor2.x, edge->y2 = curve.anchor2.y;
    const int32_t mx = std::abs(((curve.anchor1.x + curve.anchor2.x) >> 1) - curve.control.x);
    const int32_t my = std::abs(((curve.anchor1.y + curve.anchor2.y) >> 1) - curve.control.y);
    edge->isLine = curve.isLine || mx + my - std::min(mx, my) / 2 < 2;
    edge->direction = direction;
    edge->fillRule = edgeKind;
    edge->styleIndex = int16_t(order);
    edge->colour1 = fill0;
    edge->colour2 = fill1;
    edge->next = *listHead;
    *listHead = edge;
}

}  // namespace coreplayer
