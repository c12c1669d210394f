// Laying a stage out on its view and zooming it: the stage size scripts read and its
// resize notice, the stage matrix from the rectangle shown onto the view, the zoom
// rectangle's placement and reset, zooming by a factor around a point of the view, and
// the return to the authored size, each followed by the layout.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string_view>

#include "base/geom/CoordinateUnits.h"
#include "base/geom/MATRIX.h"
#include "display/list/DisplayList.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/view/View.h"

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

void DisplayList::readViewContentRect() {
    if (view) view->getContentRect(&viewContentRect);
}

bool DisplayList::showsFullScreenSource() {
    return player && !player->fullScreenSourceRect.isEmpty() && view && view->isFullScreen();
}

// Below content version 8 a movie of one frame keeps smoothing and a longer one loses it
// unless the quality is "BEST"; from version 8 only a layout without anti-aliasing
// loses it, and "BEST" sets the second raster mode.
void DisplayList::setRasterFlagsFor(const ScriptPlayer& movie, int32_t antialiasShift) {
    const bool best = player && player->bestQuality;
    noSmoothing = movie.frameCount >= 2 && !best;
    secondModeByte = 0;
    if (player && player->isSwf8OrLater()) {
        secondModeByte = best;
        noSmoothing = antialiasShift == 0;
    }
}

// The stage size first, so that scripts hear of a resize even without a view.
void DisplayList::recalculateViewLayout(Repaint repaint) {
    updateStageSize();
    ScriptPlayer* movie = shownMovie();
    if (!hasView() || !movie) return;
    readViewContentRect();
    const int32_t antialiasShift = std::countr_zero(uint32_t(getAntialiasScale()));
    setRasterFlagsFor(*movie, antialiasShift);
    SRECT source = movie->frameRect;
    SRECT destination = viewContentRect;
    uint32_t flags = layoutFlags;
    if (showsFullScreenSource()) {
        destination = player->fullScreenSourceRect;
        flags = uint32_t(kNoScale) | uint32_t(kOriginAnchored);
    } else if (!zoomRect.isEmpty() && (layoutFlags & kScaleModeBits) != kNoScale) {
        source = zoomRect;
    }
    updateStageMatrix(source, destination, antialiasShift, flags);
    if (repaint == Repaint::kNow)
        view->render();
    else if (repaint == Repaint::kDirty)
        view->invalidateDirtyRects();
}

// A size equal to the stored one is no resize; `stageSizeKnown` makes the first one,
// zero or not, a resize.
void DisplayList::updateStageSize() {
    ScriptPlayer* movie = shownMovie();
    if (!player || !movie) return;
    const bool focusShown = !player->closing && !player->resourceLimitHit && focusRectOwner;
    if (player->apiVersion >= 9 && (layoutFlags & kScaleModeBits) != kNoScale) {
        const SRECT& frame = movie->frameRect;
        stageWidth = (frame.xmax - frame.xmin) / kTwipsPerPixel;
        stageHeight = (frame.ymax - frame.ymin) / kTwipsPerPixel;
        if (focusShown) refreshFocusRect(focusRectOwner);
        return;
    }
    readViewContentRect();
    int32_t width = viewContentRect.xmax - viewContentRect.xmin;
    int32_t height = viewContentRect.ymax - viewContentRect.ymin;
    if (!showsFullScreenSource()) {
        width = scaleFactors.toStageUnits(width);
        height = scaleFactors.toStageUnits(height);
    }
    const bool resized = !stageSizeKnown || width != stageWidth || height != stageHeight;
    stageWidth = width;
    stageHeight = height;
    stageSizeKnown = true;
    if (focusShown) refreshFocusRect(focusRectOwner);
    if (resized && !player->clearing) player->stageResized(*this);
}

// The rectangle is at least as large as the view's content in pixels, so a zoom never
// shows less than one twip per view pixel; its halves fall toward minus infinity around
// the centre. A rectangle that covers the whole frame in both directions is no zoom, nor
// is one of no area (an empty view's), which no layout could scale up to the view.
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
    const bool hasArea = !placed.isEmpty() && placed.xmax > placed.xmin && placed.ymax > placed.ymin;
    const bool showsPart = hasArea && (placed.xmax - placed.xmin < frame.xmax - frame.xmin ||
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
    readViewContentRect();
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
    recalculateViewLayout(Repaint::kDirty);
}

bool DisplayList::runZoomCommand(const char* command) {
    const std::string_view name = command ? command : "";
    if (name == "ZOOMIN")
        zoom(kZoomIn, nullptr);
    else if (name == "ZOOMOUT")
        zoom(kZoomOut, nullptr);
    else if (name == "ZOOM100")
        zoomToActualSize();
    else
        return false;
    return true;
}

}  // namespace coreplayer
