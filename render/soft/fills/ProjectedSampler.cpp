/*
 * Walks a row of device pixels through a projection and reads one texel, or a bilinear blend of
 * four, for each. begin sets up u, v, w and their steps; nextTexel divides, places the result
 * inside the bitmap and advances the state. The two memory formats share the walk template and
 * differ only in pixel size and decoding, while sampleTexels asks a callback for its texels. The
 * state is left at the pixel after the last one produced, so a further call would continue from
 * there.
 */
#include "render/soft/fills/ProjectedSampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/soft/raster/PixelTables.h"

namespace render {

namespace {

int32_t fixedQuotient(float numerator, float denominator) {
    const float q = numerator / denominator;
    // Dividing by a w of 0 gives an infinity or NaN, neither of which can be rounded to a usable
    // integer.
    if (!std::isfinite(q)) return 0;
    return int32_t(std::clamp(std::lrint(double(q)), long(INT32_MIN), long(INT32_MAX)));
}

struct Texel {
    int32_t column, row;
    uint32_t fx, fy;  // 8-bit fractions for bilinear reads
};

// Where one coordinate lands: clamped and rounded to the nearest texel, or the fraction
// of the bitmap's size wrapped, with its 8-bit fraction for bilinear reads.
void place(int32_t position, int32_t limit, int32_t size, bool repeat, bool bilinear, int32_t& index,
           uint32_t& fraction) {
    fraction = 0;
    if (repeat) {
        // With repeat, 1.0 spans the entire bitmap, whereas in clamped mode it is one texel.
        // Position 0x18000 keeps the fraction 0x8000, which in a width of 100 is column 50.
        // Masking the two's complement bits makes negative positions wrap the same way.
        const uint64_t scaled = uint64_t(uint32_t(position) & 0xFFFF) * uint32_t(size);
        if (bilinear) {
            index = int32_t(scaled >> 16);
            fraction = uint32_t(scaled >> 8) & 255;
        } else {
            index = int32_t((scaled + 32767) >> 16);
        }
        // Rounding can reach the size itself: fraction 0xFFFF in a width of 100 rounds to 100,
        // which wraps to column 0.
        index %= size;
        return;
    }
    const int32_t clamped = std::clamp(position, 0, limit);
    if (bilinear) {
        index = clamped >> 16;
        fraction = (uint32_t(clamped) >> 8) & 255;
    } else {
        // Adding 32767 rather than 32768 sends exact halves down, so 1.5 reads texel 1. The sum is
        // made in 64 bits because a position near the top of the 32-bit range would overflow.
        index = int32_t((int64_t(clamped) + 32767) >> 16);
    }
    // limit comes from the sampler state and size from the bitmap, so the index is held to the
    // bitmap even if the two disagree.
    index = std::min(index, size - 1);
}

// The texel of the walk's current pixel; the walk moves on to the next pixel.
Texel nextTexel(PerspectiveSampler& state, int32_t width, int32_t height, bool repeat, bool bilinear) {
    Texel t{};
    // Only u, v and w change linearly along a row, not their quotients, so both divisions are
    // repeated at every pixel.
    place(fixedQuotient(state.u, state.w), state.maxU, width, repeat, bilinear, t.column, t.fx);
    place(fixedQuotient(state.v, state.w), state.maxV, height, repeat, bilinear, t.row, t.fy);
    state.u += state.du;
    state.v += state.dv;
    state.w += state.dw;
    return t;
}

template <typename Read>
int32_t walk(PerspectiveSampler& state, const uint8_t* bits, int32_t rowBytes, int32_t width, int32_t height,
             int32_t count, RGBI* run, bool bilinear, bool repeat, const uint8_t* end, int bytesPerPixel,
             Read read) {
    // An empty size must stop here, since place and the wrapping of neighbours take remainders by
    // width and height.
    if (!bits || width < 1 || height < 1) return 0;
    // A bottom-up bitmap has a negative stride: its rows lie below `bits`.
    const uint8_t* first = rowBytes < 0 ? bits + int64_t(height - 1) * rowBytes : bits;
    // One past the last byte the bitmap's rows can supply. For 100 x 10 pixels of 4 bytes and a
    // stride of -400, first is bits - 3600 and last is bits + 400. If that exceeds end, the span
    // is refused before any read.
    const uint8_t* last = first + int64_t(std::abs(rowBytes)) * (height - 1) + int64_t(width) * bytesPerPixel;
    if (end && last > end) return 0;
    auto at = [&](int32_t column, int32_t row) {
        return read(bits + int64_t(row) * rowBytes + column * bytesPerPixel);
    };
    int32_t i = 0;
    for (; i < count; ++i) {
        const Texel t = nextTexel(state, width, height, repeat, bilinear);
        if (!bilinear) {
            run[i] = at(t.column, t.row);
        } else {
            // At the last column of a width of 100, the right neighbour is column 0 when repeating
            // and column 99 again when clamped.
            const int32_t right = repeat ? (t.column + 1) % width : std::min(t.column + 1, width - 1);
            const int32_t below = repeat ? (t.row + 1) % height : std::min(t.row + 1, height - 1);
            const RGBI a = at(t.column, t.row), b = at(right, t.row), c = at(t.column, below),
                       d = at(right, below);
            // Blends across, then down, with weights out of 256, and removes both scales in one
            // shift. With 0 and 200 above, 200 and 200 below, fx = 128 and fy = 64, top is 25600
            // and bottom 51200, giving 125.
            auto mix = [&](uint16_t RGBI::*lane) {
                const int32_t top =
                    int32_t(a.*lane) * 256 + (int32_t(b.*lane) - int32_t(a.*lane)) * int32_t(t.fx);
                const int32_t bottom =
                    int32_t(c.*lane) * 256 + (int32_t(d.*lane) - int32_t(c.*lane)) * int32_t(t.fx);
                return uint16_t(((top * 256 + (bottom - top) * int32_t(t.fy)) >> 16) & 255);
            };
            run[i] = {mix(&RGBI::blue), mix(&RGBI::green), mix(&RGBI::red), mix(&RGBI::alpha)};
        }
    }
    return i;
}

}  // namespace

void PerspectiveSampler::begin(const float mapping[3][4], PerspectiveSampler& state, int32_t x, int32_t y) {
    const float px = float(x), py = float(y);
    state.u = mapping[0][0] * px + mapping[0][1] * py + mapping[0][2];
    state.v = mapping[1][0] * px + mapping[1][1] * py + mapping[1][2];
    state.w = mapping[2][0] * px + mapping[2][1] * py + mapping[2][2];
    // One pixel to the right adds 1 to px alone, so the steps are the mapping's first column. maxU
    // and maxV are not set here; the caller has to fill them in for clamped sampling.
    state.du = mapping[0][0];
    state.dv = mapping[1][0];
    state.dw = mapping[2][0];
}

int32_t PerspectiveSampler::sample32(PerspectiveSampler& state, const uint8_t* bits, int32_t rowBytes,
                                     int32_t width, int32_t height, int32_t count, RGBI* run, bool bilinear,
                                     bool repeat, const uint8_t* end) {
    return walk(state, bits, rowBytes, width, height, count, run, bilinear, repeat, end, 4,
                [](const uint8_t* p) {
                    uint32_t word;
                    // Copying the bytes avoids any demand on the alignment of the bitmap's rows.
                    std::memcpy(&word, p, 4);
                    return RGBI::fromWord(word);
                });
}

int32_t PerspectiveSampler::sample16(PerspectiveSampler& state, const uint8_t* bits, int32_t rowBytes,
                                     int32_t width, int32_t height, int32_t count, RGBI* run, bool repeat,
                                     const uint8_t* end) {
    return walk(
        state, bits, rowBytes, width, height, count, run, false, repeat, end, 2, [](const uint8_t* p) {
            uint16_t pixel;
            std::memcpy(&pixel, p, 2);
            // Blue sits in the lowest five bits, then green and red; the top bit is ignored.
            return RGBI{Expand5[pixel & 31], Expand5[(pixel >> 5) & 31], Expand5[(pixel >> 10) & 31], 255};
        });
}

int32_t PerspectiveSampler::sampleTexels(PerspectiveSampler& state, void* source, TexelReader read,
                                         int32_t width, int32_t height, int32_t count, RGBI* run,
                                         bool repeat) {
    // There is no memory range to check here, so the reader relies on place for a column and row
    // inside the bitmap.
    if (!source || width < 1 || height < 1) return 0;
    for (int32_t i = 0; i < count; ++i) {
        const Texel t = nextTexel(state, width, height, repeat, false);
        run[i] = read(source, t.column, t.row);
    }
    return count;
}

}  // namespace render
