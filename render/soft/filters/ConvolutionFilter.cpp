/*
 * Replaces each pixel by a weighted sum of its neighbourhood. applyFilter settles the geometry
 * once: it copies the source if it is also the destination, shifts and clips the destination area,
 * and derives the source band that lines up with it. runFilterBands then gets both, and
 * applyFilterBand samples the source through a lambda that decides what lies beyond its edges. The
 * coefficient vector may be longer or shorter than the kernel size calls for, so readers bound
 * their index by both.
 */
#include "render/soft/filters/ConvolutionFilter.h"

#include <algorithm>
#include <cmath>

#include "base/geom/ColorARGB.h"
#include "render/bitmaps/Canvas.h"
#include "render/soft/bitmapdata/BitmapDataCore.h"

namespace render {

using Zunder::SRECT;

namespace {

// Out-of-range, infinite and NaN values are clamped before the conversion.
uint32_t channelOf(float value) {
    if (!(value > 0)) return 0;
    return value >= 255 ? 255 : uint32_t(std::lrintf(value));
}

}  // namespace

void ConvolutionFilter::setMatrixSize(int32_t x, int32_t y) {
    matrixX = x;
    matrixY = y;
    // Widened before multiplying, so large sizes cannot overflow, and a negative side counts as 0.
    // The vector never shrinks: going from 3 by 3 to 2 by 2 keeps nine values, of which the first
    // four are used.
    const int64_t needed = int64_t(std::max(x, 0)) * std::max(y, 0);
    if (needed > int64_t(matrix.size())) matrix.resize(size_t(needed), 0.0f);
}

void ConvolutionFilter::generateFilterRect(const SRECT&, const SRECT& in, SRECT& out, int32_t unit,
                                           const FilterScale&) const {
    // Half the kernel, rounded down, is added per side: 1 unit for a size of 3, 2 units for 4 or
    // 5.
    growFilterRect(in, out, int64_t(matrixX >> 1) * unit, int64_t(matrixY >> 1) * unit);
}

Zunder::SPOINT ConvolutionFilter::leadingMargins(const FilterScale&) const {
    return {matrixX >> 1, matrixY >> 1};
}

bool ConvolutionFilter::applyFilter(const FilterEnvironment& environment, Canvas* source,
                                    const SRECT& sourceRect, Canvas* destination,
                                    const SRECT& destinationRect, const SRECT& sourceBounds,
                                    const FilterScale& scale) const {
    if (!isFilterKind(source) || !isFilterKind(destination)) return false;
    // Reading the canvas being written would mix in results of earlier rows: a canvas
    // that is both is read from a copy.
    std::unique_ptr<Canvas> copy;
    if (source == destination) {
        copy = copyOfCanvas(environment, *source);
        if (!copy) return false;
        source = copy.get();
    }
    const int32_t hx = matrixX >> 1, hy = matrixY >> 1;
    const int32_t width = destinationRect.xmax - destinationRect.xmin;
    const int32_t height = destinationRect.ymax - destinationRect.ymin;
    SRECT area;
    if (!moveFilterRect(destinationRect, hx, hy, area)) return true;
    // Clipped to the destination alone. The source band may reach outside the source, where the
    // sampling rule supplies pixels.
    const SRECT clipped = {std::max(area.xmin, 0), std::min(area.xmax, destination->width.get()),
                           std::max(area.ymin, 0), std::min(area.ymax, destination->height.get())};
    if (width <= 0 || height <= 0 || clipped.xmin >= clipped.xmax || clipped.ymin >= clipped.ymax)
        return true;
    // The destination area's first pixel is centred on the source rectangle's first
    // pixel less the margins.
    const int64_t dx = int64_t(sourceRect.xmin) - hx - area.xmin,
                  dy = int64_t(sourceRect.ymin) - hy - area.ymin;
    SRECT band;
    if (!moveFilterRect(clipped, dx, dy, band)) return true;
    // A kernel without columns or rows would sum nothing and paint the bias alone, so the area is
    // copied instead.
    if (matrixX <= 0 || matrixY <= 0) {
        copyPixelsCore(*source, *destination, band, {clipped.xmin, clipped.ymin}, nullptr, true,
                       environment.workers);
        return true;
    }
    return runFilterBands(*this, environment.workers, source, band, destination, clipped, sourceBounds, scale,
                          true, false);
}

bool ConvolutionFilter::applyFilterBand(Canvas* source, const SRECT& sourceBand, Canvas* destination,
                                        const SRECT& destinationBand, const SRECT& sourceBounds,
                                        const FilterScale&) const {
    if (!isFilterKind(source) || !isFilterKind(destination)) return false;
    // Samples stay inside the source canvas even when the bounds say otherwise.
    const int32_t w = std::min(sourceBounds.xmax - sourceBounds.xmin, source->width.get());
    const int32_t h = std::min(sourceBounds.ymax - sourceBounds.ymin, source->height.get());
    // Also protects the clamping below, whose upper limits w - 1 and h - 1 must not be negative.
    if (w <= 0 || h <= 0) return true;
    const bool premultipliedSource = source->kind.get() == Canvas::kAlpha32;
    const bool premultipliedDestination = destination->kind.get() == Canvas::kAlpha32;
    const float inverse = divisor == 0 ? 1.0f : 1.0f / divisor;
    // The later rounding to nearest thereby acts almost as truncation: 127.9 becomes 127.401 and
    // gives 127, while an exact 127 becomes 126.501 and still gives 127.
    const float b = bias - 0.499f;
    const uint32_t* base = reinterpret_cast<const uint32_t*>(source->getPixelAddress(0, 0));
    int32_t stride = 0;
    if (!base || !source->getPixelAddress(0, 0, &stride)) return false;
    const int64_t rowStep = stride / 4;
    // Yields an unpremultiplied colour for any coordinate. Pixels of a source without
    // premultiplied alpha read as opaque, whatever their top byte holds.
    auto pixelAt = [&](int32_t sx, int32_t sy, bool& inside) {
        if (clamp) {
            sx = std::clamp(sx, 0, w - 1);
            sy = std::clamp(sy, 0, h - 1);
        } else if (sx < 0 || sy < 0 || sx >= w || sy >= h) {
            inside = false;
            return color;
        }
        inside = true;
        const uint32_t p = base[sy * rowStep + sx];
        return premultipliedSource ? Zunder::unpremultiplyARGB(p) : p | 0xFF000000u;
    };
    const int32_t bandWidth = destinationBand.xmax - destinationBand.xmin;
    const int32_t bandHeight =
        std::min(destinationBand.ymax - destinationBand.ymin, sourceBand.ymax - sourceBand.ymin);
    // Guards against a vector shorter than the kernel; coefficients that are not there act as 0.
    const size_t coefficients = std::min(matrix.size(), size_t(matrixX) * size_t(matrixY));
    for (int32_t y = 0; y < bandHeight; ++y) {
        auto* out = reinterpret_cast<uint32_t*>(
            destination->getPixelAddress(destinationBand.xmin, destinationBand.ymin + y));
        if (!out) return false;
        for (int32_t x = 0; x < bandWidth; ++x) {
            float sumA = 0, sumR = 0, sumG = 0, sumB = 0;
            for (int32_t j = 0; j < matrixY; ++j) {
                for (int32_t i = 0; i < matrixX; ++i) {
                    const size_t index = size_t(j) * matrixX + i;
                    // Indexes grow along the rows, so once this is reached the remaining rows stop
                    // at their first column too.
                    if (index >= coefficients) break;
                    const float k = matrix[index];
                    // A zero weight adds nothing, so the sample and its unpremultiplication are
                    // skipped.
                    if (k == 0) continue;
                    bool inside;
                    // Size 3 covers offsets -1 to 1, but an even size such as 4 covers -2 to 1,
                    // one more to the left and above.
                    const uint32_t p = pixelAt(sourceBand.xmin - matrixX / 2 + x + i,
                                               sourceBand.ymin - matrixY / 2 + y + j, inside);
                    sumA += float(p >> 24) * k;
                    sumR += float((p >> 16) & 255) * k;
                    sumG += float((p >> 8) & 255) * k;
                    sumB += float(p & 255) * k;
                }
            }
            const uint32_t colour = 0xFF000000u | channelOf(b + inverse * sumR) << 16 |
                                    channelOf(b + inverse * sumG) << 8 | channelOf(b + inverse * sumB);
            if (!premultipliedDestination) {
                out[x] = colour;
                continue;
            }
            uint32_t alpha;
            if (preserveAlpha) {
                bool inside;
                // The alpha of the pixel under the kernel's centre. Outside the source it is that
                // of the nearest edge pixel or of `color`, as for the other samples.
                alpha = pixelAt(sourceBand.xmin + x, sourceBand.ymin + y, inside) >> 24;
            } else {
                alpha = channelOf(b + inverse * sumA);
            }
            // The colour was summed without premultiplication, so the alpha is multiplied in here,
            // once, at the end.
            out[x] = Zunder::scaleColorARGB(colour, alpha);
        }
    }
    return true;
}

}  // namespace render
