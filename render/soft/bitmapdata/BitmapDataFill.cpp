/*
 * Fills connected regions and answers hit tests by reading the stored 32-bit words of locked
 * canvases. The fill keeps a stack of finished runs whose neighbouring rows still need scanning,
 * and takes the newest first. The hit tests place each bitmap as a rectangle, reject what cannot
 * overlap, and look at pixels only where transparency matters; an opaque bitmap is treated as its
 * rectangle. Paths that take a lock give it back before returning, marked unchanged when nothing
 * was written.
 */
#include <algorithm>
#include <cassert>
#include <cstddef>
#include <new>
#include <vector>

#include "render/soft/bitmapdata/BitmapDataCore.h"

namespace render {

using Zunder::SPOINT;
using Zunder::SRECT;

namespace {

// Row `y` was filled from xLeft to xRight (inclusive); row y + dy is still to be
// scanned under that run.
struct FillSegment {
    int32_t y;
    int32_t xLeft;
    int32_t xRight;
    int32_t dy;
};

// Three segments per pixel, since a run has at least one pixel, plus the two that start the fill:
// a 4 x 3 area gives 38. It feeds the assert and does not cap the vector.
size_t maxPendingSegments(const SRECT& area) {
    return size_t(3) * size_t(area.xmax - area.xmin) * size_t(area.ymax - area.ymin) + 2;
}

// The pixels of a locked 32-bit canvas, row by row.
struct WordRows {
    uint8_t* origin;
    int32_t stride;

    // The stride counts bytes, so it is applied before the cast to words.
    uint32_t* row(int32_t y) const { return reinterpret_cast<uint32_t*>(origin + ptrdiff_t(y) * stride); }
};

// The rectangle covered by a bitmap placed at (x, y); false when an edge does not fit
// 32 bits.
bool makePlacedRect(SRECT& out, int32_t x, int32_t y, int32_t width, int32_t height) {
    // Summed in 64 bits, then checked by a round trip: x = 2147483600 with width 100 gives
    // 2147483700, which does not survive the cast, so the caller reports no hit.
    const int64_t right = int64_t(x) + width;
    const int64_t bottom = int64_t(y) + height;
    if (right != int32_t(right) || bottom != int32_t(bottom)) return false;
    out = SRECT{std::min(x, int32_t(right)), std::max(x, int32_t(right)), std::min(y, int32_t(bottom)),
                std::max(y, int32_t(bottom))};
    return true;
}

// Rectangles that only touch can intersect in one of no width or height, which holds no pixel to
// test.
bool hasPixelArea(const SRECT& rect) {
    return !rect.isEmpty() && rect.xmin < rect.xmax && rect.ymin < rect.ymax;
}

// With the lower 24 bits zero, comparing a whole word by >= compares alpha alone: 0x180 keeps 0x80
// and gives 0x80000000, which 0x80000000 reaches and 0x7FFFFFFF does not.
uint32_t solidFrom(uint32_t alphaThreshold) {
    return (alphaThreshold & 255u) << 24;
}

}  // namespace

// Works on a bare canvas, so a caller holding a core must pass its writableCanvas() and hand
// `changed` to invalidateRect itself.
bool BitmapDataCore::floodFill(Canvas* canvas, const SRECT* rect, int32_t x, int32_t y, uint32_t colour,
                               SRECT& changed) {
    changed.setEmpty();
    if (!canvas) return false;
    const uint32_t kind = canvas->kind.get();
    if (kind != Canvas::kOpaque32 && kind != Canvas::kAlpha32) return false;
    // Done before the comparison with the seed pixel, so 0x00FF0000 counts as equal to a stored
    // 0xFFFF0000.
    if (kind == Canvas::kOpaque32) colour |= 0xFF000000u;
    SRECT area{0, canvas->width.get(), 0, canvas->height.get()};
    if (rect) {
        area = SRECT{std::max(area.xmin, rect->xmin), std::min(area.xmax, rect->xmax),
                     std::max(area.ymin, rect->ymin), std::min(area.ymax, rect->ymax)};
    }
    if (x < area.xmin || x >= area.xmax || y < area.ymin || y >= area.ymax) return false;
    if (!canvas->lock(nullptr, 0)) return false;
    WordRows rows{nullptr, 0};
    rows.origin = canvas->getPixelAddress(0, 0, &rows.stride);
    const uint32_t target = rows.origin ? rows.row(y)[x] : colour;
    // Without this exit filled pixels would still match `target` and be scanned again. A null
    // origin also ends here, because `target` was then set to `colour`.
    if (target == colour) {
        canvas->unlock(Canvas::kUnchanged);
        return false;
    }

    // A pixel can be filled when it lies in `area` and still holds `target`; filled
    // pixels hold `colour`, which differs, so no pixel is filled twice.
    const size_t pendingLimit = maxPendingSegments(area);
    std::vector<FillSegment> pending;
    auto push = [&](int32_t rowY, int32_t left, int32_t right, int32_t dy) {
        const int32_t next = rowY + dy;
        if (next < area.ymin || next >= area.ymax) return;
        pending.push_back({rowY, left, right, dy});
        assert(pending.size() <= pendingLimit && "pendingSegmentsBoundedByArea");
    };
    try {
        // The seed's row, then the row above the seed's column, which the seed row's
        // leaks do not cover.
        push(y, x, x, -1);
        push(y - 1, x, x, 1);
        while (!pending.empty()) {
            const FillSegment segment = pending.back();
            pending.pop_back();
            const int32_t rowY = segment.y + segment.dy;
            uint32_t* row = rows.row(rowY);
            int32_t px = segment.xLeft;
            while (px >= area.xmin && row[px] == target) row[px--] = colour;
            int32_t left = px + 1;
            bool atRun = px < segment.xLeft;
            if (atRun) {
                // The run reaches further left than the one it came from, so the previous row must
                // be looked at again there. If columns 5 to 8 of row 3 led to a run over 2 to 10
                // in row 4, this queues columns 2 to 4 of row 3, and the matching push on the
                // right queues 9 to 10.
                if (left < segment.xLeft) push(rowY, left, segment.xLeft - 1, -segment.dy);
                px = segment.xLeft + 1;
            }
            do {
                if (atRun) {
                    while (px < area.xmax && row[px] == target) row[px++] = colour;
                    SRECT::setUnion(changed, changed, SRECT{left, px, rowY, rowY + 1});
                    push(rowY, left, px - 1, segment.dy);
                    if (px > segment.xRight + 1) push(rowY, segment.xRight + 1, px - 1, -segment.dy);
                }
                // Skips to the next fillable pixel still under the parent run; one parent run can
                // lead to several separate runs.
                for (++px; px <= segment.xRight && row[px] != target; ++px) {
                }
                left = px;
                atRun = true;
            } while (px <= segment.xRight);
        }
    } catch (const std::bad_alloc&) {
        // Rows may already have been recoloured, so the canvas is not reported as unchanged.
        canvas->unlock(0);
        return false;
    }
    canvas->unlock(changed.isEmpty() ? Canvas::kUnchanged : 0);
    return !changed.isEmpty();
}

bool BitmapDataCore::hitTestPoint(uint32_t alphaThreshold, SPOINT firstPoint, SPOINT point) {
    SRECT placed;
    if (!m_canvas || !makePlacedRect(placed, firstPoint.x, firstPoint.y, getWidth(), getHeight()))
        return false;
    if (point.x < placed.xmin || point.x > placed.xmax || point.y < placed.ymin || point.y > placed.ymax)
        return false;
    if (!m_transparent) return true;
    // The inclusive edges let through a point one past the last pixel: for a bitmap 10 wide at x =
    // 5, point 15 reads column 10, gets 0 and misses.
    return getPixel32(point.x - firstPoint.x, point.y - firstPoint.y) > solidFrom(alphaThreshold);
}

bool BitmapDataCore::hitTestRect(uint32_t alphaThreshold, SPOINT firstPoint, const SRECT& rect) {
    SRECT placed;
    if (!m_canvas || !makePlacedRect(placed, firstPoint.x, firstPoint.y, getWidth(), getHeight()))
        return false;
    SRECT inside;
    SRECT::setIntersection(inside, placed, rect);
    if (!hasPixelArea(inside)) return false;
    if (!m_transparent) return true;
    if (!m_canvas->lock(nullptr, 0)) return false;
    WordRows rows{nullptr, 0};
    rows.origin = m_canvas->getPixelAddress(0, 0, &rows.stride);
    // Stored words serve here because premultiplying leaves alpha as it is.
    const uint32_t solid = solidFrom(alphaThreshold);
    bool hit = false;
    for (int32_t y = inside.ymin; rows.origin && !hit && y < inside.ymax; ++y) {
        const uint32_t* row = rows.row(y - firstPoint.y);
        hit = std::any_of(row + (inside.xmin - firstPoint.x), row + (inside.xmax - firstPoint.x),
                          [&](uint32_t pixel) { return pixel >= solid; });
    }
    m_canvas->unlock(Canvas::kUnchanged);
    return hit;
}

bool BitmapDataCore::hitTestBitmap(uint32_t alphaThreshold, SPOINT firstPoint, BitmapDataCore& other,
                                   uint32_t otherAlphaThreshold, SPOINT secondPoint) {
    SRECT first;
    SRECT second;
    if (!m_canvas || !other.m_canvas ||
        !makePlacedRect(first, firstPoint.x, firstPoint.y, getWidth(), getHeight()) ||
        !makePlacedRect(second, secondPoint.x, secondPoint.y, other.getWidth(), other.getHeight()))
        return false;
    // The mixed cases become a rectangle test on the transparent bitmap. This one comes first
    // because the next line takes both bitmaps to be opaque.
    if (!m_transparent && other.m_transparent)
        return other.hitTestRect(otherAlphaThreshold, secondPoint, first);
    if (!m_transparent) return SRECT::intersects(second, first);
    if (!other.m_transparent) return hitTestRect(alphaThreshold, firstPoint, second);

    SRECT inside;
    SRECT::setIntersection(inside, first, second);
    if (!hasPixelArea(inside)) return false;
    if (!m_canvas->lock(nullptr, 0)) return false;
    if (!other.m_canvas->lock(nullptr, 0)) {
        m_canvas->unlock(Canvas::kUnchanged);
        return false;
    }
    WordRows rows{nullptr, 0};
    WordRows otherRows{nullptr, 0};
    rows.origin = m_canvas->getPixelAddress(0, 0, &rows.stride);
    otherRows.origin = other.m_canvas->getPixelAddress(0, 0, &otherRows.stride);
    const uint32_t solid = solidFrom(alphaThreshold);
    const uint32_t otherSolid = solidFrom(otherAlphaThreshold);
    bool hit = false;
    for (int32_t y = inside.ymin; rows.origin && otherRows.origin && !hit && y < inside.ymax; ++y) {
        const uint32_t* row = rows.row(y - firstPoint.y);
        const uint32_t* otherRow = otherRows.row(y - secondPoint.y);
        // Both must be solid at the same placed pixel, so each row is indexed from its own
        // bitmap's origin.
        for (int32_t x = inside.xmin; !hit && x < inside.xmax; ++x)
            hit = row[x - firstPoint.x] >= solid && otherRow[x - secondPoint.x] >= otherSolid;
    }
    other.m_canvas->unlock(Canvas::kUnchanged);
    m_canvas->unlock(Canvas::kUnchanged);
    return hit;
}

}  // namespace render
