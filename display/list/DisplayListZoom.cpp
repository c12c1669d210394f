// Zooming a stage: the zoom rectangle's placement and reset, zooming by a factor around
// a point of the view, and the return to the authored size, each followed by the
// layout of the stage matrix from the rectangle shown onto the view.

#include <algorithm>
#include <bit>
#include <cstdint>

#include "base/geom/MATRIX.h"
#include "display/list/DisplayList.h"
#include "player/CorePlayer.h"
#include "player/ScriptPlayer.h"

namespace coreplayer {

using Zunder::MATRIX;
using Zunder::SPOINT;
using Zunder::SRECT;

namespace {

// The span [low, low + size) moved by the least amount that puts its start, or else its
// end, inside [frameLow, frameHigh].
void shiftInside(int32_t& low, int32_t& high, int32_t frameLow, int32_t frameHigh) {
    int32_t shift = 0;
    if (low < frameLow)
        shift = frameLow - low;
    else if (high > frameHigh)
        shift = frameHigh - high;
    low += shift;
    high += shift;
}

int32_t scaledBy(int32_t length, int32_t factor) {
    return int32_t((int64_t(length) * factor + 0x8000) >> 16);
}

}  // namespace

ScriptPlayer* DisplayList::shownMovie() const {
    if (rootMovie) return rootMovie;
    return player ? player->rootMovie : nullptr;
}

bool DisplayList::zoomIgnored() const {
    return player && player->isPaused();
}

void DisplayList::leaveNoScale() {
    if ((layoutFlags & kScaleModeBits) == kNoScale) layoutFlags &= ~kScaleModeBits;
}

// The rectangle shown is the zoom rectangle while one is set and the scale mode is not
// noScale, else the movie's frame. Without a view nothing is laid out.
void DisplayList::recalculateViewLayout() {
    ScriptPlayer* movie = shownMovie();
    if (!hasView() || !movie) return;
    const bool zoomed = !zoomRect.isEmpty() && (layoutFlags & kScaleModeBits) != kNoScale;
    const SRECT& source = zoomed ? zoomRect : movie->frameRect;
    const int32_t antialiasShift = std::countr_zero(uint32_t(getAntialiasScale()));
    updateStageMatrix(source, viewContentRect, antialiasShift, layoutFlags);
}

// The rectangle is at least as large as the view's content in pixels, so a zoom never
// shows less than one twip per view pixel; its halves fall toward minus infinity around
// the centre. A rectangle that covers the whole frame in both directions is no zoom.
void DisplayList::setZoomRect(SPOINT size, SPOINT centre) {
    if (zoomIgnored()) return;
    leaveNoScale();
    ScriptPlayer* movie = shownMovie();
    if (!movie) return;
    const SRECT& frame = movie->frameRect;
    const int32_t width = std::max(size.x, hasView() ? viewContentRect.xmax - viewContentRect.xmin : 0);
    const int32_t height = std::max(size.y, hasView() ? viewContentRect.ymax - viewContentRect.ymin : 0);
    SRECT placed;
    placed.xmin = centre.x - (width >> 1);
    placed.xmax = placed.xmin + width;
    placed.ymin = centre.y - (height >> 1);
    placed.ymax = placed.ymin + height;
    shiftInside(placed.xmin, placed.xmax, frame.xmin, frame.xmax);
    shiftInside(placed.ymin, placed.ymax, frame.ymin, frame.ymax);
    SRECT::setIntersection(placed, placed, frame);
    const bool showsPart = !placed.isEmpty() && (placed.xmax - placed.xmin < frame.xmax - frame.xmin ||
                                                 placed.ymax - placed.ymin < frame.ymax - frame.ymin);
    if (!showsPart) {
        resetZoom();
        return;
    }
    zoomRect = placed;
    recalculateViewLayout();
}

void DisplayList::resetZoom() {
    if (zoomIgnored()) return;
    leaveNoScale();
    zoomRect.setEmpty();
    recalculateViewLayout();
}

// The area the view shows now, in twips, is the starting rectangle; the centre is the
// view point through the same inverse, or the middle of that area.
void DisplayList::zoom(int32_t factor, const SPOINT* centre) {
    if (zoomIgnored() || !hasView()) return;
    MATRIX toView, toMovie;
    getStageMatrix(toView);
    toView.invert(toMovie, player);
    toMovie.transformRect(viewContentRect, zoomRect);
    SPOINT middle;
    if (centre)
        toMovie.transformPoint(*centre, middle);
    else
        middle = {(zoomRect.xmin + zoomRect.xmax) / 2, (zoomRect.ymin + zoomRect.ymax) / 2};
    const SPOINT size = {scaledBy(zoomRect.xmax - zoomRect.xmin, factor),
                         scaledBy(zoomRect.ymax - zoomRect.ymin, factor)};
    setZoomRect(size, middle);
}

void DisplayList::zoomToActualSize() {
    if (zoomIgnored()) return;
    zoomRect.setEmpty();
    layoutFlags = (layoutFlags & ~kScaleModeBits) | kNoScale;
    recalculateViewLayout();
}

}  // namespace coreplayer
