/*
 * Recolours each pixel from its own four channels, in one of three forms chosen by prepare and
 * recorded in the two flags that the band code reads. applyFilter hands the rectangles to
 * runFilterBands together with this object, and applyFilterBand clips its band, removes
 * premultiplication where the source has it, evaluates the matrix and multiplies the alpha back in
 * for an alpha destination. A matrix changed without a new prepare would be drawn with the old
 * flags and the old fixed-point entries.
 */
#include "render/soft/filters/ColorMatrixFilter.h"

#include <algorithm>
#include <cmath>

#include "base/geom/ColorARGB.h"
#include "render/bitmaps/Canvas.h"

namespace render {

using Zunder::SRECT;

namespace {

// The overload is picked by argument type, and a plain int would be ambiguous between long and
// double, so the fixed-point caller casts to long.
uint32_t clampChannel(long value) {
    return uint32_t(std::clamp<long>(value, 0, 255));
}

uint32_t clampChannel(double value) {
    // Out-of-range (and infinite) values are clamped before the conversion; NaN reads 0.
    if (!(value > 0)) return 0;
    return value >= 255 ? 255 : uint32_t(std::lrint(value));
}

}  // namespace

void ColorMatrixFilter::prepare() {
    // Both flags are cleared first, so each early return below leaves the double form in force
    // unless it has just set alphaOnly.
    fixedFormReady = 0;
    alphaOnly = 0;
    // Written as positive comparisons, so a NaN in any of these four entries rules the form out.
    bool onlyAlpha = matrix[0] == 1.0f && matrix[6] == 1.0f && matrix[12] == 1.0f && matrix[18] >= 0.0f &&
                     matrix[18] <= 1.0f;
    for (int i = 0; i < kEntries && onlyAlpha; ++i)
        if (i != 0 && i != 6 && i != 12 && i != 18 && matrix[i] != 0.0f) onlyAlpha = false;
    if (onlyAlpha) {
        alphaOnly = 1;
        return;
    }
    for (int row = 0; row < 4; ++row) {
        double positive = 0, negative = 0;
        for (int i = 0; i < 4; ++i) {
            const double m = matrix[row * 5 + i];
            // A NaN entry keeps the float form, where its sums read 0.
            if (std::isnan(m)) return;
            if (m > 0) positive += m;
            if (m < 0) negative += m;
        }
        const double offset = matrix[row * 5 + 4];
        // Positive and negative terms are bounded apart, since channels may be 0 for one sign and
        // 255 for the other. With no offset the multipliers of one sign may add up to 15.625.
        // Passing rows keep the multiplier products within about 8.2 million and the scaled offset
        // within about 16.4 million, so the int32_t sum in applyFilterBand cannot overflow.
        const double pos = 2048 * positive + 4 * std::max(offset, 0.0);
        const double neg = 2048 * negative + 4 * std::min(offset, 0.0);
        // A NaN entry fails both tests and so also keeps the float form.
        if (!(pos <= 32000) || !(neg >= -32000)) return;
    }
    // Converted after every row has passed, so no entry is too large for the integer. A multiplier
    // of 0.5 becomes 1024.
    for (int i = 0; i < kEntries; ++i) fixedMatrix[i] = int32_t(std::lrintf(matrix[i] * 2048));
    fixedFormReady = 1;
}

void ColorMatrixFilter::generateFilterRect(const SRECT&, const SRECT& in, SRECT& out, int32_t,
                                           const FilterScale&) const {
    // A pixel depends on no neighbour, so the area does not grow and the margins are zero.
    out = in;
}

Zunder::SPOINT ColorMatrixFilter::leadingMargins(const FilterScale&) const {
    return {0, 0};
}

bool ColorMatrixFilter::applyFilter(const FilterEnvironment& environment, Canvas* source,
                                    const SRECT& sourceRect, Canvas* destination,
                                    const SRECT& destinationRect, const SRECT& sourceBounds,
                                    const FilterScale& scale) const {
    return runFilterBands(*this, environment.workers, source, sourceRect, destination, destinationRect,
                          sourceBounds, scale, true, false);
}

bool ColorMatrixFilter::applyFilterBand(Canvas* source, const SRECT& sourceBand, Canvas* destination,
                                        const SRECT& destinationBand, const SRECT&,
                                        const FilterScale&) const {
    if (!source || !destination) return false;
    SRECT from, to;
    // Nothing left after clipping counts as success. The destination band gives just its top left
    // corner; the size comes from the source band.
    if (!clipCopyRects(source->width.get(), source->height.get(), destination->width.get(),
                       destination->height.get(), sourceBand, {destinationBand.xmin, destinationBand.ymin},
                       from, to))
        return true;
    if (!isFilterKind(source) || !isFilterKind(destination)) return false;
    const bool premultipliedSource = source->kind.get() == Canvas::kAlpha32;
    const bool premultipliedDestination = destination->kind.get() == Canvas::kAlpha32;
    auto offsetChannel = [&](int i) { return clampChannel(double(matrix[i])); };
    // The result for an all-zero pixel, whose products vanish and leave each row's offset alone.
    // It is worked out once, ahead of the loops.
    uint32_t transparent = 0xFF000000u | offsetChannel(4) << 16 | offsetChannel(9) << 8 | offsetChannel(14);
    if (premultipliedDestination) transparent = Zunder::scaleColorARGB(transparent, offsetChannel(19));
    if (!source->hasPixels() || !destination->hasPixels()) return true;
    // Only the alpha-only form reads it, whose alpha multiplier lies in 0..1.
    const uint32_t alphaFactor = alphaOnly ? uint32_t(matrix[18] * 256) : 0;
    for (int32_t y = 0; y < to.ymax - to.ymin; ++y) {
        const auto* in = reinterpret_cast<const uint32_t*>(source->getPixelAddress(from.xmin, from.ymin + y));
        auto* out = reinterpret_cast<uint32_t*>(destination->getPixelAddress(to.xmin, to.ymin + y));
        if (!in || !out) return false;
        for (int32_t x = 0; x < to.xmax - to.xmin; ++x) {
            const uint32_t p = in[x];
            if (alphaOnly) {
                // Scales two channels per multiplication. A lane reaches at most 255 * 256 =
                // 65280, so nothing carries into its neighbour. Alpha and green are shifted down
                // first, and the product puts them back in place. All four channels scale alike,
                // as a premultiplied pixel needs when its alpha changes.
                out[x] = ((((p & 0x00FF00FF) * alphaFactor) >> 8) & 0x00FF00FF) |
                         ((((p >> 8) & 0x00FF00FF) * alphaFactor) & 0xFF00FF00);
                continue;
            }
            const uint32_t q = premultipliedSource ? Zunder::unpremultiplyARGB(p) : p;
            if (q == 0) {
                out[x] = transparent;
                continue;
            }
            // Ordered red, green, blue, alpha to match the matrix columns, not the bit order of
            // the pixel.
            const int32_t c[4] = {int32_t((q >> 16) & 255), int32_t((q >> 8) & 255), int32_t(q & 255),
                                  int32_t(q >> 24)};
            uint32_t channel[4];
            for (int row = 0; row < 4; ++row) {
                const int k = row * 5;
                if (fixedFormReady) {
                    const int32_t sum = fixedMatrix[k] * c[0] + fixedMatrix[k + 1] * c[1] +
                                        fixedMatrix[k + 2] * c[2] + fixedMatrix[k + 3] * c[3] +
                                        fixedMatrix[k + 4];
                    // The shift drops the fraction where the double form rounds: 0.5 of 255 is
                    // 261120 >> 11 = 127 here but 128 there.
                    channel[row] = clampChannel(long(sum >> 11));
                } else {
                    const double sum = double(matrix[k]) * c[0] + double(matrix[k + 1]) * c[1] +
                                       double(matrix[k + 2]) * c[2] + double(matrix[k + 3]) * c[3] +
                                       matrix[k + 4];
                    channel[row] = clampChannel(sum);
                }
            }
            // Built opaque, then scaled by the computed alpha. Other destinations keep it opaque
            // and ignore the alpha row.
            const uint32_t colour = 0xFF000000u | channel[0] << 16 | channel[1] << 8 | channel[2];
            out[x] = channel[3] != 255 && premultipliedDestination
                         ? Zunder::scaleColorARGB(colour, channel[3])
                         : colour;
        }
    }
    return true;
}

}  // namespace render
