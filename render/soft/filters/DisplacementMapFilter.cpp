/*
 * Draws a bitmap by reading the source at positions shifted by two channels of a map bitmap.
 * generateFilterRect and leadingMargins size the result from the map's largest shift, which
 * measureMap finds and caches; applyFilter uses them to place the drawing, locks the canvases and
 * hands row bands to runRowBands. The cached maxima go stale when the map or a component changes,
 * until mapChanged is called. An unsuitable canvas or a failed copy or lock answers false, while
 * having nothing to draw answers true.
 */
#include "render/soft/filters/DisplacementMapFilter.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "base/geom/ColorARGB.h"
#include "render/bitmaps/Canvas.h"
#include "render/soft/bitmapdata/BitmapDataCore.h"

namespace render {

using Zunder::SPOINT;
using Zunder::SRECT;

namespace {

// A product truncated toward zero into the int32 range; NaN is 0.
int32_t truncatedInt32(double value) {
    // NaN compares unequal to itself; it is caught here because converting it to an integer is
    // undefined. Both int32 limits are exact as doubles, so the clamp keeps the cast in range.
    if (!(value == value)) return 0;
    return int32_t(std::clamp(std::trunc(value), double(INT32_MIN), double(INT32_MAX)));
}

bool hasArea(const SRECT& rect) {
    return !rect.isEmpty() && rect.xmin < rect.xmax && rect.ymin < rect.ymax;
}

// Disjoint inputs give a rectangle whose low side is not below its high side, so results go
// through hasArea before they are drawn.
SRECT intersectionOf(const SRECT& a, const SRECT& b) {
    const SRECT both{std::max(a.xmin, b.xmin), std::min(a.xmax, b.xmax), std::max(a.ymin, b.ymin),
                     std::min(a.ymax, b.ymax)};
    return both;
}

// No bounds check: the caller holds the canvas locked and the point inside it. memcpy reads the
// word without alignment or aliasing trouble.
uint32_t pixelAt(Canvas& canvas, int32_t x, int32_t y) {
    uint32_t word;
    std::memcpy(&word, canvas.getPixelAddress(x, y), 4);
    return word;
}

void storePixel(Canvas& canvas, int32_t x, int32_t y, uint32_t word) {
    std::memcpy(canvas.getPixelAddress(x, y), &word, 4);
}

// A coordinate wrapped into [low, high), also below it.
int32_t wrapped(int64_t v, int32_t low, int32_t high) {
    // high must be above low, or the remainder divides by zero. % keeps the sign of the dividend,
    // hence the correction: for the range 10 to 14 and v = 9 the offset is -1, then 3, giving 13.
    const int64_t size = int64_t(high) - low;
    int64_t offset = (v - low) % size;
    if (offset < 0) offset += size;
    return int32_t(low + offset);
}

// The four channels of each tap weighted and summed, each shifted right by 8.
uint32_t blendTaps(const uint32_t taps[4], const uint32_t weights[4]) {
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        // With weights that add up to at most 256, a sum is at most 255 * 256, which shifts down
        // to 255.
        uint32_t sum = 0;
        for (int i = 0; i < 4; ++i) sum += ((taps[i] >> shift) & 0xFF) * weights[i];
        result |= std::min<uint32_t>(sum >> 8, 255) << shift;
    }
    return result;
}

}  // namespace

uint32_t DisplacementMapFilter::parseMode(const char* name) {
    if (std::strcmp(name, "clamp") == 0) return kClamp;
    if (std::strcmp(name, "color") == 0) return kColor;
    if (std::strcmp(name, "ignore") == 0) return kIgnore;
    return kWrap;
}

const char* DisplacementMapFilter::modeName(uint32_t value) {
    // Indexed by the Mode values, so the order must follow the enum.
    static const char* const names[] = {"wrap", "clamp", "ignore", "color"};
    return value < 4 ? names[value] : "unknown";
}

int32_t DisplacementMapFilter::channelShift(uint32_t component) {
    switch (component) {
        case 1:
            return 16;
        case 2:
            return 8;
        case 4:
            return 0;
        case 8:
            return 24;
        default:
            return -1;
    }
}

BitmapFilter* DisplacementMapFilter::clone() const {
    // The copy shares the map but not the measurement: it starts unmeasured. A new parameter has
    // to be added here and in equals.
    auto* copy = new DisplacementMapFilter;
    copy->map = map;
    copy->mapPointX = mapPointX;
    copy->mapPointY = mapPointY;
    copy->componentX = componentX;
    copy->componentY = componentY;
    copy->scaleX = scaleX;
    copy->scaleY = scaleY;
    copy->mode = mode;
    copy->color = color;
    return copy;
}

// Scales compare as floats, so a NaN scale makes two records unequal.
bool DisplacementMapFilter::equals(const BitmapFilter& other) const {
    // The type check makes the cast below valid. Maps are compared by identity, so two bitmaps
    // with the same pixels count as different.
    if (other.getFilterType() != getFilterType()) return false;
    const auto& o = static_cast<const DisplacementMapFilter&>(other);
    return o.map == map && o.mapPointX == mapPointX && o.mapPointY == mapPointY &&
           o.componentX == componentX && o.componentY == componentY && o.scaleX == scaleX &&
           o.scaleY == scaleY && o.mode == mode && o.color == color;
}

// The largest |channel - 128| of each axis over the map, read unpremultiplied.
void DisplacementMapFilter::measureMap() const {
    Canvas* canvas = map ? map->canvas() : nullptr;
    // Without a canvas the record stays unmeasured and a later call tries again; a canvas of
    // another kind, or one that cannot be locked, counts as measured with both maxima 0.
    if (!canvas) return;
    m_maxX = m_maxY = 0;
    m_measured = true;
    if (!isFilterKind(canvas) || !canvas->lock(nullptr, 0)) return;
    const int32_t shiftX = channelShift(componentX), shiftY = channelShift(componentY);
    const bool premultiplied = canvas->kind.get() == Canvas::kAlpha32;
    for (int32_t y = 0; y < canvas->height.get(); ++y)
        for (int32_t x = 0; x < canvas->width.get(); ++x) {
            uint32_t pixel = pixelAt(*canvas, x, y);
            if (premultiplied) pixel = Zunder::unpremultiplyARGB(pixel);
            // Channel 0 is 128 steps away and 255 only 127, so a maximum lies in 0..128. A
            // component with no channel leaves its axis at 0.
            if (shiftX >= 0) m_maxX = std::max(m_maxX, std::abs(int32_t((pixel >> shiftX) & 0xFF) - 128));
            if (shiftY >= 0) m_maxY = std::max(m_maxY, std::abs(int32_t((pixel >> shiftY) & 0xFF) - 128));
        }
    canvas->unlock(Canvas::kUnchanged);
}

SPOINT DisplacementMapFilter::growth(const FilterScale& scale, int32_t unit) const {
    // A channel moves a pixel by at most half the scale: scale 40 with a maximum of 128 gives 40 *
    // 128 / 256 = 20 pixels, or 400 for a unit of 20. The 64-bit product cannot overflow before
    // the cap is applied.
    const int64_t gx = std::abs(int64_t(truncatedInt32(double(scaleX) * scale.x * m_maxX / 256))) * unit;
    const int64_t gy = std::abs(int64_t(truncatedInt32(double(scaleY) * scale.y * m_maxY / 256))) * unit;
    return {int32_t(std::min<int64_t>(gx, INT32_MAX / 4)), int32_t(std::min<int64_t>(gy, INT32_MAX / 4))};
}

void DisplacementMapFilter::generateFilterRect(const SRECT& bounds, const SRECT& in, SRECT& out, int32_t unit,
                                               const FilterScale& scale) const {
    out = in;
    const bool sameAsBounds =
        bounds.xmin == in.xmin && bounds.xmax == in.xmax && bounds.ymin == in.ymin && bounds.ymax == in.ymax;
    // Outside the colour mode a request for the whole bounds needs no growth. A smaller one is
    // grown, since pixels around it may sample it, and then cut back to the bounds.
    if (mode != kColor && sameAsBounds) return;
    if (!m_measured) measureMap();
    const SPOINT grow = growth(scale, unit);
    growFilterRect(in, out, grow.x, grow.y);
    if (mode != kColor && !out.isEmpty()) out = intersectionOf(out, bounds);
}

SPOINT DisplacementMapFilter::leadingMargins(const FilterScale& scale) const {
    if (mode != kColor) return {0, 0};
    if (!m_measured) measureMap();
    return growth(scale, 1);
}

// The map is used at its own size; the destination area is the given rectangle moved
// by the colour mode's growth, and every pixel of it comes from one of three rules:
// outside the source, the colour; outside the map, the source undisplaced; else the
// displaced, bilinear sample.
bool DisplacementMapFilter::applyFilter(const FilterEnvironment& environment, Canvas* source,
                                        const SRECT& sourceRect, Canvas* destination,
                                        const SRECT& destinationRect, const SRECT& sourceBounds,
                                        const FilterScale& scale) const {
    if (!isFilterKind(source) || !isFilterKind(destination)) return false;
    std::unique_ptr<Canvas> copy;
    // Drawing in place would read pixels that were already overwritten, so the source is copied
    // first.
    if (source == destination) {
        copy = copyOfCanvas(environment, *source);
        if (!copy) return false;
        source = copy.get();
    }
    Canvas* mapCanvas = map ? map->canvas() : nullptr;
    if (mapCanvas && !isFilterKind(mapCanvas)) return false;
    if (!m_measured) measureMap();
    const SPOINT lead = leadingMargins(scale);
    SRECT out;
    generateFilterRect(sourceBounds, sourceRect, out, 1, scale);
    SRECT area;
    if (!hasArea(out) || !moveFilterRect(destinationRect, lead.x, lead.y, area)) return true;
    // Destination coordinates are source coordinates plus (dx, dy).
    const int64_t dx = int64_t(area.xmin) - out.xmin, dy = int64_t(area.ymin) - out.ymin;
    const SRECT canvasArea{0, destination->width.get(), 0, destination->height.get()};
    const SRECT drawn = intersectionOf(
        intersectionOf(area, canvasArea),
        SRECT{area.xmin, int32_t(std::min<int64_t>(int64_t(area.xmin) + out.xmax - out.xmin, INT32_MAX)),
              area.ymin, int32_t(std::min<int64_t>(int64_t(area.ymin) + out.ymax - out.ymin, INT32_MAX))});
    if (!hasArea(drawn)) return true;
    const SRECT sourceCanvas{0, source->width.get(), 0, source->height.get()};
    // Clipping to the source canvas makes every point inside bounds a real pixel, and the area
    // check below guarantees the non-empty range that wrapped and std::clamp need.
    const SRECT bounds = intersectionOf(sourceBounds, sourceCanvas);
    if (!hasArea(bounds)) return true;
    const uint32_t fill = Zunder::scaleColorARGB(color | 0xFF000000u, color >> 24);
    // The factor carries 8 extra bits: scale 10 gives 2560, so a channel of 192 yields 64 * 2560
    // >> 8 = 640 in 1/256 pixel, a move of 2.5 pixels.
    const int32_t kx = truncatedInt32(double(scaleX) * scale.x * 256);
    const int32_t ky = truncatedInt32(double(scaleY) * scale.y * 256);
    const int32_t shiftX = channelShift(componentX), shiftY = channelShift(componentY);
    // The map's rectangle in source coordinates.
    const int64_t mapLeft = int64_t(sourceRect.xmin) + truncatedInt32(mapPointX * scale.x);
    const int64_t mapTop = int64_t(sourceRect.ymin) + truncatedInt32(mapPointY * scale.y);

    if (!source->lock(nullptr, 0)) return false;
    if (!destination->lock(&drawn, 0)) {
        source->unlock(Canvas::kUnchanged);
        return false;
    }
    // Each failure releases the locks taken so far.
    if (mapCanvas && !mapCanvas->lock(nullptr, 0)) {
        destination->unlock(0);
        source->unlock(Canvas::kUnchanged);
        return false;
    }
    const bool mapPremultiplied = mapCanvas && mapCanvas->kind.get() == Canvas::kAlpha32;
    // Turns any position into a source pixel or the fill. The ignore mode clamps too, because the
    // neighbour at +1 can pass the edge even when the base position is inside.
    auto tap = [&](int64_t x, int64_t y) -> uint32_t {
        switch (mode) {
            case kColor:
                if (x < bounds.xmin || x >= bounds.xmax || y < bounds.ymin || y >= bounds.ymax) return fill;
                break;
            case kClamp:
            case kIgnore:
                x = std::clamp<int64_t>(x, bounds.xmin, bounds.xmax - 1);
                y = std::clamp<int64_t>(y, bounds.ymin, bounds.ymax - 1);
                break;
            default:
                x = wrapped(x, bounds.xmin, bounds.xmax);
                y = wrapped(y, bounds.ymin, bounds.ymax);
                break;
        }
        return pixelAt(*source, int32_t(x), int32_t(y));
    };
    // Every band reads the source, the map and the filter and writes only its own rows;
    // the map was measured above, before any band starts.
    auto drawRows = [&](int32_t first, int32_t last) {
        for (int32_t y = drawn.ymin + first; y < drawn.ymin + last; ++y) {
            for (int32_t x = drawn.xmin; x < drawn.xmax; ++x) {
                const int64_t sx = x - dx, sy = y - dy;
                if (sx < bounds.xmin || sx >= bounds.xmax || sy < bounds.ymin || sy >= bounds.ymax) {
                    storePixel(*destination, x, y, fill);
                    continue;
                }
                // Map coordinates count from the source rectangle's corner moved by the scaled map
                // point.
                const int64_t mx = sx - mapLeft, my = sy - mapTop;
                if (!mapCanvas || mx < 0 || my < 0 || mx >= mapCanvas->width.get() ||
                    my >= mapCanvas->height.get()) {
                    storePixel(*destination, x, y, pixelAt(*source, int32_t(sx), int32_t(sy)));
                    continue;
                }
                uint32_t m = pixelAt(*mapCanvas, int32_t(mx), int32_t(my));
                if (mapPremultiplied) m = Zunder::unpremultiplyARGB(m);
                const int64_t ddx =
                    shiftX >= 0 ? (int64_t(int32_t((m >> shiftX) & 0xFF) - 128) * kx) >> 8 : 0;
                const int64_t ddy =
                    shiftY >= 0 ? (int64_t(int32_t((m >> shiftY) & 0xFF) - 128) * ky) >> 8 : 0;
                // The shift rounds down and the low 8 bits are the positive fraction left over,
                // also for moves to the left: -640 splits into -3 and 128, which is -2.5 pixels.
                int64_t px = sx + (ddx >> 8), py = sy + (ddy >> 8);
                if (mode == kIgnore) {
                    if (px < bounds.xmin || px >= bounds.xmax) px = sx;
                    if (py < bounds.ymin || py >= bounds.ymax) py = sy;
                }
                const uint32_t fx = uint32_t(ddx & 255), fy = uint32_t(ddy & 255);
                uint32_t result;
                // A whole-pixel move would give the weights 256, 0, 0, 0 and the same pixel; this
                // path saves three reads.
                if (fx == 0 && fy == 0) {
                    result = tap(px, py);
                } else {
                    const uint32_t taps[4] = {tap(px, py), tap(px + 1, py), tap(px, py + 1),
                                              tap(px + 1, py + 1)};
                    // For fx = 128 and fy = 64 the weights are 96, 96, 32 and 32. Each is rounded
                    // down, so their sum can fall short of 256 but not pass it.
                    const uint32_t weights[4] = {(256 - fx) * (256 - fy) >> 8, fx * (256 - fy) >> 8,
                                                 (256 - fx) * fy >> 8, fx * fy >> 8};
                    result = blendTaps(taps, weights);
                }
                storePixel(*destination, x, y, result);
            }
        }
        return true;
    };
    // Workers may be used at any size here. The call returns after the last band ends, so the
    // canvases can then be unlocked.
    runRowBands(environment.workers, drawn.ymax - drawn.ymin, int64_t(drawn.xmax) - drawn.xmin, true, true,
                drawRows);
    if (mapCanvas) mapCanvas->unlock(Canvas::kUnchanged);
    destination->unlock(0);
    source->unlock(Canvas::kUnchanged);
    return true;
}

}  // namespace render
