#include "display/list/RasterTarget.h"

#include <algorithm>
#include <cassert>
#include <climits>

#include "render/bitmaps/Canvas.h"

namespace coreplayer {

using Zunder::SRECT;

namespace {

SRECT unionOf(const SRECT& a, const SRECT& b) {
    SRECT both;
    SRECT::setUnion(both, a, b);
    return both;
}

int32_t signedArea(const SRECT& rect) {
    return int32_t(Zunder::SRECT::area(rect));
}

}  // namespace

RasterTarget::RasterTarget(DisplayList* displayList, CorePlayer* owningPlayer)
    : owner(displayList), player(owningPlayer) {
    updateBounds();
    dirtyUnion.setEmpty();
}

RasterTarget::~RasterTarget() {
    if (!canvasBorrowed) delete canvas;
    owner = nullptr;
}

void RasterTarget::updateBounds() {
    int32_t width = kDefaultExtent;
    int32_t height = kDefaultExtent;
    if (canvas) {
        width = canvas->width.get();
        height = canvas->height.get();
    }
    bounds = {0, width, 0, height};
    if (!bounds.isEmpty()) {
        bounds.xmin *= antialiasScale;
        bounds.xmax *= antialiasScale;
        bounds.ymin *= antialiasScale;
        bounds.ymax *= antialiasScale;
    }
}

void RasterTarget::setCanvas(render::Canvas* newCanvas) {
    canvas = newCanvas;
    pixelKind = canvas ? canvas->kind.get() : kNoCanvasKind;
    canvasBorrowed = 1;
    attached = 1;
    updateBounds();
    invalidateAll();
}

void RasterTarget::invalidateAll() {
    dirtyCount = 0;
    addDirtyRect(bounds, true);
}

// A held rectangle that a later one contains is drawn over by it: it is dropped.
void RasterTarget::holdDirt() {
    for (int i = 0; i < dirtyCount; ++i) {
        const SRECT& later = dirtyRects[i];
        std::erase_if(heldRects, [&](const SRECT& held) { return contains(later, held); });
        heldRects.push_back(later);
    }
    dirtyCount = 0;
    dirtyUnion.setEmpty();
}

bool RasterTarget::contains(const SRECT& outer, const SRECT& inner) {
    return !outer.isEmpty() && !inner.isEmpty() && outer.xmin <= inner.xmin && outer.xmax >= inner.xmax &&
           outer.ymin <= inner.ymin && outer.ymax >= inner.ymax;
}

// The grown rectangle keeps a margin of two device pixels for anti-aliased edges; the
// grow is checked for overflow so a huge rectangle cannot wrap into a small one.
void RasterTarget::addDirtyRect(const SRECT& rect, bool grow) {
    if (!attached || trackingOff) return;
    SRECT added = rect;
    if (grow) {
        if (added.isEmpty()) return;
        int32_t margin = 2 * antialiasScale;
        if (__builtin_sub_overflow(added.xmin, margin, &added.xmin) ||
            __builtin_sub_overflow(added.ymin, margin, &added.ymin) ||
            __builtin_add_overflow(added.xmax, margin, &added.xmax) ||
            __builtin_add_overflow(added.ymax, margin, &added.ymax))
            return;
        if (added.xmin > added.xmax || added.ymin > added.ymax) return;
    }
    if (!SRECT::intersects(bounds, added)) return;
    // A full set merged a pair as the last add filled it, so a slot is free.
    assert(dirtyCount >= 0 && dirtyCount < kMaxDirtyRects && "at most four dirty rectangles");
    SRECT& slot = dirtyRects[dirtyCount];
    SRECT::setIntersection(slot, bounds, added);
    SRECT::setUnion(dirtyUnion, dirtyUnion, slot);
    dirtyAreas[dirtyCount] = Zunder::SRECT::area(slot);
    ++dirtyCount;
    mergeCheapestPair(dirtyCount == kMaxDirtyRects, dirtyCount, dirtyRects, dirtyAreas);
}

// Unforced, only a pair whose union is smaller than the two areas together (an
// overlapping pair) qualifies; forced, the pair that adds the least area. Ties go to
// the first pair in (i, j) order.
bool RasterTarget::mergeCheapestPair(bool force, int32_t& count, SRECT* rects, uint32_t* areas) {
    if (count < 2) return false;
    int64_t best = force ? INT32_MAX : 0;
    int bestI = -1, bestJ = -1;
    for (int i = 0; i < count; ++i) {
        for (int j = i + 1; j < count; ++j) {
            int64_t cost = int64_t(Zunder::SRECT::area(unionOf(rects[i], rects[j]))) - areas[i] - areas[j];
            if (cost < best) {
                best = cost;
                bestI = i;
                bestJ = j;
            }
        }
    }
    if (bestI < 0) return false;
    rects[bestI] = unionOf(rects[bestI], rects[bestJ]);
    areas[bestI] = Zunder::SRECT::area(rects[bestI]);
    for (int k = bestJ; k + 1 < count; ++k) {
        rects[k] = rects[k + 1];
        areas[k] = areas[k + 1];
    }
    --count;
    return true;
}

// After the merges, each strictly overlapping pair is cut into three horizontal bands
// and given back as two rectangles: the top band joined to the middle one, or the middle
// joined to the bottom, whichever bounding box wastes less.
void RasterTarget::optimizeDirtyRects(int32_t& count, SRECT* rects, uint32_t* areas) {
    assert(count >= 0 && count <= kMaxDirtyRects && "at most four dirty rectangles");
    while (mergeCheapestPair(false, count, rects, areas)) {
    }
    if (count < 2) return;
    for (int i = 0; i < count; ++i) {
        for (int j = i + 1; j < count; ++j) {
            SRECT& a = rects[i];
            SRECT& b = rects[j];
            if (!(a.xmin < b.xmax && b.xmin < a.xmax && a.ymin < b.ymax && b.ymin < a.ymax)) continue;
            const SRECT& startsHigher = a.ymin < b.ymin ? a : b;
            const SRECT& endsLower = b.ymax > a.ymax ? b : a;
            SRECT whole = unionOf(a, b);
            int32_t topY = std::min(a.ymin, b.ymin), upperY = std::max(a.ymin, b.ymin);
            int32_t lowerY = std::min(a.ymax, b.ymax), bottomY = std::max(a.ymax, b.ymax);
            SRECT top{startsHigher.xmin, startsHigher.xmax, topY, upperY};
            SRECT middle{whole.xmin, whole.xmax, upperY, lowerY};
            SRECT bottom{endsLower.xmin, endsLower.xmax, lowerY, bottomY};
            SRECT topAndMiddle = unionOf(top, middle);
            SRECT middleAndBottom = unionOf(middle, bottom);
            int32_t score1 = signedArea(top) + signedArea(middle) - signedArea(topAndMiddle);
            int32_t score2 = signedArea(middle) + signedArea(bottom) - signedArea(middleAndBottom);
            if (score1 > score2) {
                a = topAndMiddle;
                b = bottom;
            } else {
                a = top;
                b = middleAndBottom;
            }
        }
    }
}

}  // namespace coreplayer
