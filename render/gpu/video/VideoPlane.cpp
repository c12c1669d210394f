/*
 * Works out, for a plane drawn in a stage view, which part of its frame shows and where that part
 * lands in the view, and keeps the colour matrix for its frames. The setters only store state;
 * `update` then runs `computeRects` and publishes the result through `onRectsChanged` when
 * something differs. Inside `computeRects` the viewport passes through full-screen mapping, zoom
 * and pan, clipping and flipping in that order, since each step reads what the one before it left.
 * `visibleArea` is shared state: it is refreshed there before the mapping and the clipping use it.
 */
#include "render/gpu/video/VideoPlane.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/gpu/context/DisplayContextView.h"
#include "render/gpu/video/YUVConversion.h"

namespace render {

namespace {

// Added to a kind to mark full range. Kinds 0 to 3 use only the two lowest bits, so this bit can
// be masked off to get the kind back.
constexpr int32_t kFullRangeCode = 16;

bool planeHasArea(const Zunder::SRECT& rect) {
    return !rect.isEmpty() && rect.xmin < rect.xmax && rect.ymin < rect.ymax;
}

// Bounds are half open, so rectangles that only touch do not overlap: 100 to 200 against a view of
// 0 to 100 fails because 100 < 100 is false. Both areas being positive is also what lets
// `computeRects` divide by the landing size afterwards.
bool overlaps(const Zunder::SRECT& a, const Zunder::SRECT& b) {
    return planeHasArea(a) && planeHasArea(b) && a.xmin < b.xmax && b.xmin < a.xmax && a.ymin < b.ymax &&
           b.ymin < a.ymax;
}

// The fraction of the frame that stays in view: zoom 4 gives 0.25, anything below 1 gives the
// whole frame, and anything above `kMostZoom` gives 1/8. A NaN fails both comparisons and takes
// the 1/8 as well, so the result is finite.
float inverseZoom(float zoom) {
    if (zoom < 1.0f) return 1.0f;
    return zoom <= VideoPlane::kMostZoom ? 1.0f / zoom : 1.0f / VideoPlane::kMostZoom;
}

}  // namespace

VideoPlane::VideoPlane(DisplayContextView* owner) : owner(owner) {
    // Replaces the zeroed matrix of the class with a usable one that matches the default kind and
    // black level.
    setColorRange(0, false);
}

void VideoPlane::setColorSpace(const float* matrix, int32_t colorSpaceCode, float newBlackLevel) {
    if (matrix) {
        std::memcpy(colorMatrix, matrix, sizeof colorMatrix);
    } else {
        std::fill(colorMatrix, colorMatrix + 9, 0.0f);
    }
    blackLevel = newBlackLevel;
    const int32_t kind = colorSpaceCode & ~kFullRangeCode;
    // Codes 4 to 15 keep a kind of 4 or more and become unknown, while 16 to 19 reduce to 0 to 3.
    // The sign test is needed because a negative code masks to a negative kind, which would pass
    // `kind < 4`.
    colorSpaceKind = (colorSpaceCode >= 0 && colorSpaceCode < 20 && kind < 4) ? kind : kUnknownColorSpace;
}

// The conversion's columns give R, G and B from (Y, U, V); the plane's rows give the
// share of Y, V and U in (R, G, B), the order the two-plane quad program mixes them in.
bool VideoPlane::setColorRange(int32_t kind, bool fullRange) {
    float columns[9];
    yuvToRGBColumns(kind, fullRange, columns);
    // Swaps the last two inputs, as row 1 takes V (input 2) and row 2 takes U (input 1). For kind
    // 0 in video range, row 1 becomes columns[2], columns[5], columns[8], which is 1.596027,
    // -0.812967, 0.
    static constexpr int32_t kInputOfRow[3] = {0, 2, 1};
    for (int32_t row = 0; row < 3; ++row)
        for (int32_t channel = 0; channel < 3; ++channel)
            colorMatrix[row * 3 + channel] = columns[channel * 3 + kInputOfRow[row]];
    colorSpaceKind = kind;
    blackLevel = fullRange ? 0.0f : kVideoRangeBlackLevel;
    return true;
}

bool VideoPlane::getColorSpace(int32_t* kind, uint8_t* fullRange) const {
    if (kind) *kind = colorSpaceKind;
    // The range is not stored on its own; it is read back from the black level, so a black level
    // of exactly 0 given to `setColorSpace` also reports full range.
    if (fullRange) *fullRange = blackLevel == 0.0f ? 1 : 0;
    return true;
}

bool VideoPlane::colorSpaceAt(int32_t index, int32_t* code) {
    if (index < 0 || index > 7) return false;
    // The low bit of the index picks the range and the rest the kind: index 5 gives 5 / 2 + 16 =
    // 18.
    if (code) *code = index / 2 + ((index & 1) ? kFullRangeCode : 0);
    return true;
}

// Values are stored as given; the limits on zoom and pan are applied in `zoomedSource`.
void VideoPlane::setZoomPan(const double newZoom[2], const double newPan[2]) {
    for (int32_t axis = 0; axis < 2; ++axis) {
        zoom[axis] = float(newZoom[axis]);
        pan[axis] = float(newPan[axis]);
    }
}

void VideoPlane::setInsets(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    insets[0] = left;
    insets[1] = top;
    insets[2] = right;
    insets[3] = bottom;
}

// Shrinks the region inside the insets about its centre, then slides it by the pan. With a 640
// wide frame, no insets, zoom 2 and pan 1, the centre is 320 and the shift is 320 * 0.5 * 1 = 160,
// giving 320 to 640, the right half. Pan -1 gives 0 to 320, so a pan within its limits never
// leaves the region.
bool VideoPlane::zoomedSource(Zunder::SRECT* source) const {
    const float p0[2] = {float(insets[0]), float(insets[1])};
    const float p1[2] = {float(frameWidth - insets[2]), float(frameHeight - insets[3])};
    float low[2], high[2];
    for (int32_t axis = 0; axis < 2; ++axis) {
        const float centre = (p0[axis] + p1[axis]) / 2;
        const float inverse = inverseZoom(zoom[axis]);
        // `std::clamp` would let a NaN through, and converting that to an integer below is
        // undefined, so NaN counts as centred.
        const float clampedPan = std::isnan(pan[axis]) ? 0.0f : std::clamp(pan[axis], -1.0f, 1.0f);
        const float shift = (p1[axis] - p0[axis]) / 2 * (1 - inverse) * clampedPan;
        low[axis] = centre + (p0[axis] - centre) * inverse + shift;
        high[axis] = centre + (p1[axis] - centre) * inverse + shift;
    }
    *source = Zunder::SRECT{int32_t(low[0]), int32_t(high[0]), int32_t(low[1]), int32_t(high[1])};
    // Fails when the insets meet or cross, and also when truncation to whole pixels leaves both
    // edges on the same value.
    return source->xmin < source->xmax && source->ymin < source->ymax;
}

// Full screen over a rasterized stage, the viewport is in stage pixels: it lands in the
// area of the view the stage is fitted into.
void VideoPlane::mapToFittedStage(Zunder::SRECT* dest, bool mapCorners) {
    Zunder::SRECT stage, fitted;
    // When no fit is available the rectangle stays as it was, in stage pixels.
    if (!owner->fullScreenSourceRect(&stage) || !fitFrame(visibleArea, &fitted)) return;
    const int64_t stageWidth = stage.xmax - stage.xmin, stageHeight = stage.ymax - stage.ymin;
    if (stageWidth <= 0 || stageHeight <= 0) return;
    const int64_t fittedWidth = fitted.xmax - fitted.xmin, fittedHeight = fitted.ymax - fitted.ymin;
    // Scales from stage to fitted size in 64 bits, then adds the fitted origin. With a stage 400
    // wide fitted into 100 to 900, x = 50 maps to 100 + 50 * 800 / 400 = 200.
    auto mapX = [&](int32_t x) { return int32_t(fitted.xmin + int64_t(x) * fittedWidth / stageWidth); };
    auto mapY = [&](int32_t y) { return int32_t(fitted.ymin + int64_t(y) * fittedHeight / stageHeight); };
    if (mapCorners) {
        *dest = Zunder::SRECT{mapX(dest->xmin), mapX(dest->xmax), mapY(dest->ymin), mapY(dest->ymax)};
    } else {
        dest->xmin = mapX(dest->xmin);
        dest->ymin = mapY(dest->ymin);
        dest->xmax = int32_t(dest->xmin + stageWidth);
        dest->ymax = int32_t(dest->ymin + stageHeight);
    }
}

// The view here has no offset of its own: its visible area is its whole pixel size,
// full screen or not.
bool VideoPlane::computeRects(Zunder::SRECT* dest, Zunder::SRECT* source, bool mapCorners) {
    *dest = viewport;
    // `dest` already holds the viewport at this point, while `source` has not been written.
    if (changeCount == kDisabled || !owner) return false;
    const uint32_t flags = getPlaneFlags(dest, source, mapCorners);
    int32_t viewWidth = 0, viewHeight = 0;
    owner->viewPixelSize(&viewWidth, &viewHeight);
    // Must be set before `mapToFittedStage`, which fits the stage into it.
    visibleArea = Zunder::SRECT{0, viewWidth, 0, viewHeight};
    Zunder::SRECT stage;
    if (!(flags & kViewportInViewPixels) && owner->isFullScreen() && !stageDrawnByGPU() &&
        owner->fullScreenSourceRect(&stage))
        mapToFittedStage(dest, mapCorners);
    if (!zoomedSource(source)) return false;
    if (!overlaps(*dest, visibleArea)) return false;
    if (flags & kClipToVisibleArea) {
        const Zunder::SRECT whole = *dest;
        // Cuts the landing area to the view and trims the source by the same proportion on each
        // side, so the picture is cropped and not squeezed. For a landing area of -100 to 300
        // showing source 0 to 200, the left edge moves to 0 + 100 * 200 / 400 = 50.
        const Zunder::SRECT shown{
            std::max(whole.xmin, visibleArea.xmin), std::min(whole.xmax, visibleArea.xmax),
            std::max(whole.ymin, visibleArea.ymin), std::min(whole.ymax, visibleArea.ymax)};
        const int64_t sourceWidth = source->xmax - source->xmin, sourceHeight = source->ymax - source->ymin;
        const int64_t destWidth = whole.xmax - whole.xmin, destHeight = whole.ymax - whole.ymin;
        *source =
            Zunder::SRECT{int32_t(source->xmin + (shown.xmin - whole.xmin) * sourceWidth / destWidth),
                          int32_t(source->xmax - (whole.xmax - shown.xmax) * sourceWidth / destWidth),
                          int32_t(source->ymin + (shown.ymin - whole.ymin) * sourceHeight / destHeight),
                          int32_t(source->ymax - (whole.ymax - shown.ymax) * sourceHeight / destHeight)};
        *dest = shown;
    }
    if (flags & kFlipVertically) {
        // Measures the rectangle from the bottom of the view. In a view 600 high, 100 to 250
        // becomes 350 to 500. The new top is held in a local because the old `ymin` is still
        // needed for the new `ymax`.
        const int32_t top = visibleArea.ymax - dest->ymax;
        dest->ymax = visibleArea.ymax - dest->ymin;
        dest->ymin = top;
    }
    return true;
}

bool VideoPlane::update(bool force, bool mapCorners) {
    Zunder::SRECT dest, source;
    const bool result = computeRects(&dest, &source, mapCorners);
    auto same = [](const Zunder::SRECT& a, const Zunder::SRECT& b) {
        return a.xmin == b.xmin && a.xmax == b.xmax && a.ymin == b.ymin && a.ymax == b.ymax;
    };
    // The result is compared as well as the rectangles, since a change of view size can hide or
    // show a plane whose rectangles stay equal. `appliedCount` starts at `kDisabled` and
    // `changeCount` at 0, so with those values the first call always goes through.
    if (!force && same(dest, destRect) && same(source, sourceRect) && result == lastResult &&
        changeCount == appliedCount)
        return result;
    destRect = dest;
    sourceRect = source;
    lastResult = result;
    appliedCount = changeCount;
    // Called last, so an override reads the new rectangles, result and count from the members.
    onRectsChanged();
    return result;
}

bool VideoPlane::fitFrame(const Zunder::SRECT& area, Zunder::SRECT* out) {
    Zunder::SRECT stage;
    if (!owner || !owner->isFullScreen() || !owner->fullScreenSourceRect(&stage)) return false;
    const double stageWidth = stage.xmax - stage.xmin, stageHeight = stage.ymax - stage.ymin;
    const double width = area.xmax - area.xmin, height = area.ymax - area.ymin;
    if (stageWidth <= 0 || stageHeight <= 0) return false;
    // The smaller of the two scales decides, so the whole stage fits. A 400 by 300 stage in a 1600
    // by 900 area has scales 4 and 3: the height rules, the width becomes 1200, and the left edge
    // is (1600 - 1200) / 2 = 200.
    if (width / stageWidth < height / stageHeight) {
        const int32_t fittedHeight = int32_t(std::lround(stageHeight * width / stageWidth));
        const int32_t top = int32_t((height - fittedHeight) / 2);
        *out = Zunder::SRECT{0, int32_t(width), top, top + fittedHeight};
    } else {
        const int32_t fittedWidth = int32_t(std::lround(stageWidth * height / stageHeight));
        const int32_t left = int32_t((width - fittedWidth) / 2);
        *out = Zunder::SRECT{left, left + fittedWidth, 0, int32_t(height)};
    }
    return true;
}

}  // namespace render
