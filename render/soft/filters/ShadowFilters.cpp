/*
 * Draws the shadow, glow and bevel effects, plain or gradient. applyFilter finds the output area
 * and the source band beneath it, checks the mask size and splits the work with runFilterBands.
 * For each band, applyFilterBand puts the source down before or after the effect, or not at all,
 * and drawEffect builds a blurred alpha mask, samples it at the shadow offset and turns each value
 * into a premultiplied colour through effectForMask. The offset and the blur margins feed both the
 * output rectangle and the mask size, so a change to either affects both.
 */
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "base/geom/ColorARGB.h"
#include "render/bitmaps/Canvas.h"
#include "render/soft/bitmapdata/BitmapDataCore.h"
#include "render/soft/fills/RColor.h"
#include "render/soft/filters/BoxBlur.h"
#include "render/soft/filters/DropShadowFilter.h"
#include "render/soft/filters/GradientFilter.h"

namespace render {

using Zunder::SPOINT;
using Zunder::SRECT;

namespace {

// A mask above this many pixels is refused when the owner gives no limit of its own.
constexpr int32_t kMaskSideLimit = 8191;

// Integer division truncates toward zero, while offsets need the floor: -300 by 256 gives -1 from
// the division and -2 here. `by` must be positive.
int64_t floorDivide(int64_t value, int64_t by) {
    const int64_t q = value / by;
    return (value % by != 0 && value < 0) ? q - 1 : q;
}

// The family's half blur width: rounded after halving, unlike the blur filter's.
int32_t familyBlurMargin(double blur, double scale, int32_t quality) {
    // The blur scales around 1, so a width of 1 (no blur) stays 1 at every scale. NaN and anything
    // smaller also become 1.
    double reach = (blur - 1) * scale + 1;
    if (std::isnan(reach) || reach < 1) reach = 1;
    // The cap keeps an infinite blur within int32 for the conversion.
    const double value = std::min((reach * filterQualityFactor(quality) + 1) * 0.5, 16777216.0);
    return int32_t(std::lrint(value));
}

// Premultiplied `e` over `d`, two channels at a time. Weighting with 256 - alpha makes both ends
// exact: alpha 0 keeps d unchanged and alpha 255 leaves nothing of it. As long as e is
// premultiplied, no channel sum passes 255, so none carries into its neighbour.
uint32_t over(uint32_t e, uint32_t d) {
    const uint32_t keep = 256 - (e >> 24);
    const uint32_t low = (((d & 0x00FF00FF) * keep) >> 8) & 0x00FF00FF;
    const uint32_t high = (((d >> 8) & 0x00FF00FF) * keep) & 0xFF00FF00;
    return ((low + (e & 0x00FF00FF)) & 0x00FF00FF) | ((high + (e & 0xFF00FF00)) & 0xFF00FF00);
}

bool contains(const SRECT& r, int32_t x, int32_t y) {
    return x >= r.xmin && x < r.xmax && y >= r.ymin && y < r.ymax;
}

}  // namespace

// Splits the offset into whole pixels (ix, iy) and fractions of 1/256 (fx, fy), each fraction
// counted upward from the floor. An offset of -2.5 becomes ix = -3 and fx = 128.
ShadowOffset shadowOffset(const ShadowFamilyRecord& r, const FilterScale& scale) {
    // A NaN distance or angle counts as 0.
    const double d = std::isnan(r.distance) ? 0 : r.distance;
    const double a = std::isnan(r.angle) ? 0 : r.angle;
    const double y = d * std::sin(a + 1.57079632) * scale.x;
    const double x = d * std::cos(a + 1.57079632) * scale.y;
    const double radius = std::sqrt(x * x + y * y), t = std::atan2(y, x);
    // Offsets past a million pixels (an infinite distance) are held there before the
    // conversion; whole pixels are the floor so that far negative offsets stay whole.
    auto fixed = [](double v) {
        if (std::isnan(v)) v = 0;
        return int64_t(std::lrint(std::clamp(v, -268435456.0, 268435456.0) * 256 + 65536));
    };
    // The 65536 added in `fixed` is 256 whole pixels, taken off again below. Subtracting from
    // 131072 flips the vertical sign and keeps that same bias: 131072 - (65536 + v) is 65536 - v.
    const int64_t ox = fixed(radius * std::sin(t)), oy = 131072 - fixed(radius * std::cos(t));
    ShadowOffset o;
    o.ix = int32_t(floorDivide(ox, 256) - 256);
    o.iy = int32_t(floorDivide(oy, 256) - 256);
    o.fx = int32_t(ox - floorDivide(ox, 256) * 256);
    o.fy = int32_t(oy - floorDivide(oy, 256) * 256);
    return o;
}

// `unit` is the number of rectangle units in a pixel; margins and offsets are computed in pixels
// and multiplied by it.
void DropShadowFilter::generateFilterRect(const SRECT& bounds, const SRECT& in, SRECT& out, int32_t unit,
                                          const FilterScale& scale) const {
    if (in.isEmpty()) {
        out.setEmpty();
        return;
    }
    const ShadowOffset o = shadowOffset(record, scale);
    const int64_t bx = int64_t(familyBlurMargin(record.blurX, scale.x, record.quality)) * unit;
    const int64_t by = int64_t(familyBlurMargin(record.blurY, scale.y, record.quality)) * unit;
    const int64_t dx = int64_t(o.ix) * unit, dy = int64_t(o.iy) * unit;
    int64_t xmin = in.xmin, xmax = in.xmax, ymin = in.ymin, ymax = in.ymax;
    // A bevel samples the mask on both sides of each pixel, so it grows equally in both directions
    // whatever the sign of the offset.
    if (record.bevel) {
        xmin -= std::llabs(dx) + bx;
        xmax += std::llabs(dx) + bx;
        ymin -= std::llabs(dy) + by;
        ymax += std::llabs(dy) + by;
    } else {
        // Each side only ever grows, so the source itself stays covered. With dx = 4 and bx = 2
        // the left edge stays (4 - 2 is not below 0) and the right edge moves out by 6.
        if (dx - bx < 0) xmin += dx - bx;
        if (dx + bx >= 1) xmax += dx + bx;
        if (dy - by < 0) ymin += dy - by;
        if (dy + by >= 1) ymax += dy + by;
    }
    SRECT grown;
    growFilterRect({int32_t(std::clamp<int64_t>(xmin, INT32_MIN + 1, INT32_MAX - 1)),
                    int32_t(std::clamp<int64_t>(xmax, INT32_MIN + 1, INT32_MAX - 1)),
                    int32_t(std::clamp<int64_t>(ymin, INT32_MIN + 1, INT32_MAX - 1)),
                    int32_t(std::clamp<int64_t>(ymax, INT32_MIN + 1, INT32_MAX - 1))},
                   grown, 0, 0);
    // An inner effect shows nothing outside the source, so its growth is cut back to the bounds.
    if (record.inner)
        SRECT::setIntersection(out, grown, bounds);
    else
        out = grown;
}

// Inner effects keep the source's frame; the others move by how far the out rectangle
// of a test rectangle grows up and to the left.
SPOINT DropShadowFilter::leadingMargins(const FilterScale& scale) const {
    if (record.inner) return {0, 0};
    SRECT test;
    // As the test rectangle starts at 0, its negated edges are the growth itself: an xmin of -5
    // gives a lead of 5.
    generateFilterRect({0, 100, 0, 100}, {0, 100, 0, 100}, test, 1, scale);
    return {-test.xmin, -test.ymin};
}

// True when the source goes over a finished outer effect. applyFilter and applyFilterBand both
// rely on it, one to decide on a copy and the other to do the drawing.
bool DropShadowFilter::composesSourceAfter() const {
    return !record.knockout && !record.inner && record.compositeSource && !record.onTop;
}

bool DropShadowFilter::applyFilter(const FilterEnvironment& environment, Canvas* source,
                                   const SRECT& sourceRect, Canvas* destination, const SRECT& destinationRect,
                                   const SRECT& sourceBounds, const FilterScale& scale) const {
    if (!source || !destination || destination->kind.get() != Canvas::kAlpha32) return false;
    std::unique_ptr<Canvas> copy;
    // drawEffect overwrites destination pixels that the closing source copy would still have to
    // read, so an in-place call works from a copy.
    if (source == destination && composesSourceAfter()) {
        copy = copyOfCanvas(environment, *source);
        if (!copy) return false;
        source = copy.get();
    }
    const SPOINT lead = leadingMargins(scale);
    const int32_t leadX = lead.x, leadY = lead.y;
    SRECT out;
    generateFilterRect(sourceBounds, sourceRect, out, 1, scale);
    // An empty output is a success with nothing to draw.
    if (out.isEmpty()) return true;
    // The output keeps the destination rectangle's size and moves by the leading margins.
    const int64_t ax = int64_t(destinationRect.xmin) + leadX, ay = int64_t(destinationRect.ymin) + leadY;
    const int64_t aw = int64_t(destinationRect.xmax) - destinationRect.xmin;
    const int64_t ah = int64_t(destinationRect.ymax) - destinationRect.ymin;
    const SRECT clipped = {
        int32_t(std::max<int64_t>(ax, 0)), int32_t(std::min<int64_t>(ax + aw, destination->width.get())),
        int32_t(std::max<int64_t>(ay, 0)), int32_t(std::min<int64_t>(ay + ah, destination->height.get()))};
    if (aw <= 0 || ah <= 0 || clipped.xmin >= clipped.xmax || clipped.ymin >= clipped.ymax) return true;
    // The source band is the extended source rectangle's part under the clipped area
    // (the same mapping for every movie version, so a clipped area stays aligned).
    const int64_t dx = int64_t(out.xmin) - ax, dy = int64_t(out.ymin) - ay;
    SRECT band;
    if (!moveFilterRect(clipped, dx, dy, band)) return true;
    // The mask of the whole area must be an allowed bitmap; every band's is smaller.
    const ShadowOffset o = shadowOffset(record, scale);
    // The offset and the blur margin count on both sides: 100 pixels with an offset of 4 and a
    // margin of 5 need 100 + 2 * 9 = 118.
    const int64_t maskWidth =
        int64_t(clipped.xmax - clipped.xmin) + 2 * (std::llabs(o.ix) + maskMarginX(scale));
    const int64_t maskHeight =
        int64_t(clipped.ymax - clipped.ymin) + 2 * (std::llabs(o.iy) + maskMarginY(scale));
    // The int32 tests come first so that the sizes passed to the surface owner are not truncated.
    const bool allowed = environment.surfaces ? maskWidth <= INT32_MAX && maskHeight <= INT32_MAX &&
                                                    environment.surfaces->isBitmapSizeAllowed(
                                                        int32_t(maskWidth), int32_t(maskHeight))
                                              : maskWidth <= kMaskSideLimit && maskHeight <= kMaskSideLimit;
    if (!allowed) return false;
    return runFilterBands(*this, environment.workers, source, band, destination, clipped, sourceBounds, scale,
                          true, false);
}

// Strength is 8.8 fixed point, so 256 leaves the mask value as it is; m = 128 at strength 512
// gives 256, held to 255. A negative value, which only a bevel yields, takes the second colour.
uint32_t DropShadowFilter::effectForMask(int32_t m) const {
    const uint32_t colour = m >= 0 ? record.color : record.color2;
    const int64_t level = std::clamp<int64_t>((int64_t(record.strength) * std::abs(m)) >> 8, 0, 255);
    // The inner call premultiplies the colour by its own alpha, the outer one fades all four
    // channels by the level.
    return Zunder::scaleColorARGB(Zunder::scaleColorARGB(colour | 0xFF000000u, colour >> 24),
                                  uint32_t(level));
}

uint32_t GradientFilter::effectForMask(int32_t m) const {
    const int64_t v = (int64_t(record.strength) * m) >> 8;
    // A bevel's -256..255 is folded onto the ramp: -256 gives entry 0, 0 gives 128 and 255 gives
    // 255. A glow uses its value directly.
    const int64_t index = record.bevel ? (v + 256) / 2 : v;
    return ramp[std::clamp<int64_t>(index, 0, 255)];
}

void GradientFilter::buildRamp() {
    // Without stops the whole ramp is transparent.
    if (count == 0) {
        std::fill(std::begin(ramp), std::end(ramp), 0u);
        return;
    }
    GradientRecord stops;
    stops.count = uint8_t(count);
    std::copy(ratios, ratios + kMaxStops, stops.ratio);
    std::copy(colors, colors + kMaxStops, stops.colour);
    // The builder gets room for 257 entries; the filter keeps the first 256.
    uint32_t entries[257];
    buildGradientRamp(stops, entries, 0);
    std::copy(entries, entries + 256, ramp);
}

// Two pixels beyond the blur's reach leave room for the neighbour tap that a fractional offset
// reads.
int32_t DropShadowFilter::maskMarginX(const FilterScale& scale) const {
    return familyBlurMargin(record.blurX, scale.x, record.quality) + 2;
}

int32_t DropShadowFilter::maskMarginY(const FilterScale& scale) const {
    return familyBlurMargin(record.blurY, scale.y, record.quality) + 2;
}

bool DropShadowFilter::applyFilterBand(Canvas* source, const SRECT& sourceBand, Canvas* destination,
                                       const SRECT& destinationBand, const SRECT& sourceBounds,
                                       const FilterScale& scale) const {
    if (!source || !destination) return false;
    const ShadowFamilyRecord& r = record;
    const SPOINT at = {destinationBand.xmin, destinationBand.ymin};
    const bool pixels = source->hasPixels() && destination->hasPixels();
    if (pixels) {
        // drawEffect blends an inner or on-top effect with what the destination holds, so the
        // source must be there first. This condition and composesSourceAfter are never both true;
        // with a knockout or without compositeSource, neither copy happens.
        if (((r.inner || r.onTop) && !r.knockout && r.compositeSource))
            copyPixelsCore(*source, *destination, sourceBand, at, nullptr, true, {});
        if (!drawEffect(source, sourceBand, destination, destinationBand, sourceBounds, scale)) return false;
    }
    if (composesSourceAfter()) copyPixelsCore(*source, *destination, sourceBand, at, nullptr, false, {});
    return true;
}

// Draws one band from a mask of its own, so bands share no mask state. Returns false if the mask
// is too large or cannot be allocated, or if a destination row has no address.
bool DropShadowFilter::drawEffect(Canvas* source, const SRECT& sourceBand, Canvas* destination,
                                  const SRECT& destinationBand, const SRECT& sourceBounds,
                                  const FilterScale& scale) const {
    const ShadowFamilyRecord& r = record;
    const ShadowOffset o = shadowOffset(r, scale);
    // Inner shadows and glows spread inward from the edges, so their mask holds the source's
    // transparency: 255 outside the source and 0 where it is opaque. Bevels keep the plain alpha
    // even when inner.
    const bool invert = r.inner && (getFilterType() == kDropShadow || getFilterType() == kGlow);
    const int32_t width = destinationBand.xmax - destinationBand.xmin;
    const int32_t height = destinationBand.ymax - destinationBand.ymin;
    // The mask, in source coordinates: the band grown by the offset and the blur's
    // reach, and more rows or columns where the box would otherwise be cut to half the
    // mask's size.
    const double bx = (r.blurX - 1) * scale.x + 1, by = (r.blurY - 1) * scale.y + 1;
    int64_t growX = std::llabs(o.ix) + maskMarginX(scale), growY = std::llabs(o.iy) + maskMarginY(scale);
    // Gives the growth per side that makes half the mask equal the blur: size 30 and blur 40 give
    // 40 - 15 = 25, hence a size of 80. An infinite blur is held to a million.
    const auto extend = [](double blur, int64_t size) {
        return (!std::isnan(blur) && size / 2.0 < blur)
                   ? int64_t(std::lrint(std::min(blur, 1e6) - size / 2.0))
                   : 0;
    };
    growX += extend(bx, width + 2 * growX);
    growY += extend(by, height + 2 * growY);
    const int64_t maskX = int64_t(sourceBand.xmin) - growX, maskY = int64_t(sourceBand.ymin) - growY;
    const int64_t maskWidth = width + 2 * growX, maskHeight = height + 2 * growY;
    // Limiting each side first keeps the 64-bit product from overflowing; the product then bounds
    // the bytes allocated below.
    if (maskWidth > INT32_MAX / 2 || maskHeight > INT32_MAX / 2 || maskWidth * maskHeight > INT32_MAX)
        return false;
    std::vector<uint8_t> mask, spare;
    try {
        // Pixels the source does not cover keep this starting value: alpha 0, or 255 when
        // inverted.
        mask.assign(size_t(maskWidth * maskHeight), invert ? 255 : 0);
        spare.resize(mask.size());
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The source's alpha where the mask lies inside the source bounds.
    const SRECT inside = {
        int32_t(std::max<int64_t>({maskX, sourceBounds.xmin, 0})),
        int32_t(std::min<int64_t>({maskX + maskWidth, sourceBounds.xmax, source->width.get()})),
        int32_t(std::max<int64_t>({maskY, sourceBounds.ymin, 0})),
        int32_t(std::min<int64_t>({maskY + maskHeight, sourceBounds.ymax, source->height.get()}))};
    const bool opaqueSource = source->kind.get() != Canvas::kAlpha32;
    if (inside.xmin < inside.xmax && inside.ymin < inside.ymax) {
        for (int32_t y = inside.ymin; y < inside.ymax; ++y) {
            uint8_t* row = mask.data() + (y - maskY) * maskWidth + (inside.xmin - maskX);
            const auto* in = reinterpret_cast<const uint32_t*>(source->getPixelAddress(inside.xmin, y));
            for (int32_t x = 0; x < inside.xmax - inside.xmin; ++x) {
                // An opaque canvas counts as alpha 255 without reading its alpha byte; a row
                // without an address counts as transparent.
                const uint32_t alpha = opaqueSource ? 255 : (in ? in[x] >> 24 : 0);
                row[x] = uint8_t(invert ? 255 - alpha : alpha);
            }
        }
    }
    // Written as a negation so that a NaN width also enters the blur, where it counts as 1. Each
    // pass writes rows as columns, hence the swapped sizes and strides, and the second pass turns
    // the mask upright again.
    if (!(bx <= 1.00001 && by <= 1.00001)) {
        boxBlurPassAlpha(mask.data(), maskWidth, spare.data(), maskHeight, int32_t(maskWidth),
                         int32_t(maskHeight), r.quality, std::isnan(bx) ? 1.0 : std::max(bx, 1.0));
        boxBlurPassAlpha(spare.data(), maskHeight, mask.data(), maskWidth, int32_t(maskHeight),
                         int32_t(maskWidth), r.quality, std::isnan(by) ? 1.0 : std::max(by, 1.0));
    }
    // Taps outside the mask count as 0.
    auto tap = [&](int64_t x, int64_t y) -> int32_t {
        x -= maskX;
        y -= maskY;
        if (x < 0 || y < 0 || x >= maskWidth || y >= maskHeight) return 0;
        return mask[size_t(y * maskWidth + x)];
    };
    // Bilinear weights in 1/256. The last one is the remainder, so rounding is never lost: fx = fy
    // = 100 gives 95, 60, 60 and 41, which add up to 256.
    const int32_t w00 = (256 - o.fx) * (256 - o.fy) / 256, w01 = o.fy * (256 - o.fx) / 256;
    const int32_t w10 = (256 - o.fy) * o.fx / 256, w11 = 256 - w00 - w01 - w10;
    // The mask at (x - o) or, with `ahead`, at (x + o): the tap at the whole offset and
    // its neighbours one pixel further away.
    auto sample = [&](int64_t x, int64_t y, bool ahead) {
        const int64_t step = ahead ? 1 : -1;
        const int64_t bx0 = ahead ? x + o.ix : x - o.ix, by0 = ahead ? y + o.iy : y - o.iy;
        const int32_t t00 = tap(bx0, by0), t01 = tap(bx0, by0 + step), t10 = tap(bx0 + step, by0),
                      t11 = tap(bx0 + step, by0 + step);
        // As the weights add up to 256, four equal taps would blend to the same value; this skips
        // the multiplications over flat areas.
        if (t00 == t01 && t00 == t10 && t00 == t11) return t00;
        return (t00 * w00 + t01 * w01 + t10 * w10 + t11 * w11) >> 8;
    };
    const bool opaqueSourcePixels = opaqueSource;
    int32_t lastMask = -1;
    uint32_t effect = 0;
    const int64_t shiftX = int64_t(sourceBand.xmin) - destinationBand.xmin;
    const int64_t shiftY = int64_t(sourceBand.ymin) - destinationBand.ymin;
    for (int32_t y = destinationBand.ymin; y < destinationBand.ymax; ++y) {
        auto* out = reinterpret_cast<uint32_t*>(destination->getPixelAddress(destinationBand.xmin, y));
        if (!out) return false;
        const int64_t sy = y + shiftY;
        for (int32_t i = 0; i < width; ++i) {
            const int64_t sx = destinationBand.xmin + i + shiftX;
            // A plain mask value is 0..255 and a bevel's difference -255..255. Where the mask is
            // denser ahead along the offset than behind, the value is positive and takes the first
            // colour.
            const int32_t m = r.bevel ? sample(sx, sy, true) - sample(sx, sy, false) : sample(sx, sy, false);
            if (m != lastMask) {
                lastMask = m;
                effect = effectForMask(m);
            }
            // The band can reach past the source because of the margins, so both the bounds and
            // the canvas size are tested before a pixel is read.
            const bool in = contains(sourceBounds, int32_t(sx), int32_t(sy)) && sx >= 0 && sy >= 0 &&
                            sx < source->width.get() && sy < source->height.get();
            uint32_t s = 0;
            if (in) {
                const auto* p =
                    reinterpret_cast<const uint32_t*>(source->getPixelAddress(int32_t(sx), int32_t(sy)));
                s = p ? *p : 0;
                if (opaqueSourcePixels) s |= 0xFF000000u;
            }
            uint32_t& d = out[i];
            if (r.inner) {
                if (!in) {
                    // An inner effect clears whatever lies outside the source.
                    d = 0;
                } else if (r.compositeSource && !r.knockout) {
                    // d already holds the source pixel copied by applyFilterBand. For a
                    // translucent pixel the effect is laid over its opaque colour and the result
                    // is scaled back, so the pixel keeps about the alpha it had.
                    const uint32_t alpha = d >> 24;
                    d = alpha == 255 ? over(effect, d)
                                     : Zunder::scaleColorARGB(
                                           over(effect, Zunder::unpremultiplyARGB(d) | 0xFF000000u), alpha);
                } else {
                    // With the source hidden, its alpha still cuts the effect to its shape.
                    d = Zunder::scaleColorARGB(effect, s >> 24);
                }
            } else if (r.knockout) {
                // The source's shape is cut out of the effect: alpha 255 leaves nothing, alpha 0
                // leaves the full effect. With onTop nothing is cut.
                d = in && !r.onTop ? Zunder::scaleColorARGB(effect, 255 - (s >> 24)) : effect;
            } else {
                // Outside the source, or when the effect is not on top, the effect replaces the
                // destination pixel and is not blended with it.
                d = r.onTop && in ? over(effect, d) : effect;
            }
        }
    }
    return true;
}

}  // namespace render
