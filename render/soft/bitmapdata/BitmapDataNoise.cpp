// The pseudo-random fills of a bitmap: uniform channel noise from the minimal-standard
// generator, and Perlin noise after the lattice-gradient turbulence of the SVG 1.1
// feTurbulence reference, with a lattice of 256 entries and the lattice offset 4096.
// The sequences are fixed, so a seed always gives the same pixels.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/geom/ColorARGB.h"
#include "render/soft/bitmapdata/BitmapDataCore.h"
#include "render/soft/filters/BitmapFilter.h"
#include "render/soft/surfaces/PixelBlocks.h"

namespace render {

using Zunder::SRECT;

namespace {

// The modulus is prime, so the multiplier steps through the states 1 to 2^31 - 2. The values 0 and
// 2^31 - 1 lie outside that cycle: nextRandom turns either into 2^31 - 1 and stays there, which is
// why both users force their seed into the range first.
constexpr int32_t kRandomModulus = 2147483647;

// s x 16807 mod (2^31 - 1), in Schrage's form so nothing overflows.
int32_t nextRandom(int32_t state) {
    // 127773 and 2836 are the quotient and remainder of the modulus by 16807, which keeps both
    // products below 2^31. State 1 gives 16807; state 127773 gives 0 - 2836, and adding the
    // modulus makes that 2147480811.
    const int32_t next = 16807 * (state % 127773) - 2836 * (state / 127773);
    return next <= 0 ? next + kRandomModulus : next;
}

// Runs `pixel`(x, y, stored pixel&) over the part of `rect` inside the canvas, row by
// row, under its lock; false when nothing is left or the canvas refuses the lock. With
// `workers` the rows are cut into bands that the pool's workers take beside the caller,
// so `pixel` must then depend on its position alone.
template <typename Pixel>
bool forEachPixelIn(Canvas* canvas, const SRECT& rect, SRECT& area, Pixel&& pixel,
                    const PixelBandWorkers* workers = nullptr) {
    // The rectangle is clipped in 64 bits, and `area` receives the half-open result that the
    // callers later invalidate. Its content means something only when the function returns true.
    if (!canvas) return false;
    const int64_t xmin = std::max<int64_t>(rect.xmin, 0), ymin = std::max<int64_t>(rect.ymin, 0);
    const int64_t xmax = std::min<int64_t>(rect.xmax, canvas->width.get());
    const int64_t ymax = std::min<int64_t>(rect.ymax, canvas->height.get());
    if (xmin >= xmax || ymin >= ymax) return false;
    area = SRECT{int32_t(xmin), int32_t(xmax), int32_t(ymin), int32_t(ymax)};
    if (!canvas->lock(&area, 0)) return false;
    int32_t stride = 0;
    uint8_t* first = canvas->getPixelAddress(area.xmin, area.ymin, &stride);
    // Row numbers count from the top of `area`, so a band needs only the first pixel's address and
    // the stride in bytes. A null address makes the loop do nothing, the lock is still released
    // below, and the result is false.
    auto rows = [&](int32_t firstRow, int32_t lastRow) {
        for (int32_t y = area.ymin + firstRow; first && y < area.ymin + lastRow; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(first + int64_t(y - area.ymin) * stride);
            for (int32_t x = area.xmin; x < area.xmax; ++x) pixel(x, y, row[x - area.xmin]);
        }
        return true;
    };
    const int32_t height = area.ymax - area.ymin;
    if (workers && first)
        runRowBands(*workers, height, int64_t(area.xmax) - area.xmin, true, false, rows);
    else
        rows(0, height);
    canvas->unlock(0);
    return first != nullptr;
}

// The lattice of the reference turbulence: per channel 256 unit gradients, and one
// permutation, both repeated to 514 entries.
class PerlinLattice {
public:
    static constexpr int32_t kSize = 256;
    static constexpr int32_t kMask = 255;
    static constexpr double kOffset = 4096;

    explicit PerlinLattice(int32_t seed) {
        // The remainder is taken before the sign is changed, because negating INT32_MIN would
        // overflow. Seed 0 becomes 1, -5 becomes 6, and INT32_MIN leaves a remainder of -2 and
        // becomes 3.
        if (seed <= 0) seed = -(seed % (kRandomModulus - 1)) + 1;
        if (seed > kRandomModulus - 1) seed = kRandomModulus - 1;
        int32_t i = 0;
        for (int32_t channel = 0; channel < 4; ++channel) {
            for (i = 0; i < kSize; ++i) {
                m_selector[i] = i;
                double* gradient = m_gradients[channel][i];
                // The draws run by channel, entry and axis, and the shuffle below goes on with the
                // same state. Reordering any of these loops would change the picture a seed gives.
                for (int32_t axis = 0; axis < 2; ++axis) {
                    seed = nextRandom(seed);
                    // The draw modulo 512 less 256, over 256, gives components from -1 to 255/256
                    // before the vector is scaled to unit length.
                    gradient[axis] = double((seed % (kSize + kSize)) - kSize) / kSize;
                }
                const double length = std::sqrt(gradient[0] * gradient[0] + gradient[1] * gradient[1]);
                gradient[0] /= length;
                gradient[1] /= length;
            }
        }
        // `i` leaves the loops above as 256, so the shuffle runs from entry 255 down to 1. The
        // partner `j` comes from all 256 entries, not just those up to `i`, and the fixed sequence
        // depends on that.
        while (--i) {
            const int32_t kept = m_selector[i];
            seed = nextRandom(seed);
            const int32_t j = seed % kSize;
            m_selector[i] = m_selector[j];
            m_selector[j] = kept;
        }
        // The lookups in noise() add a permutation value to a masked coordinate, up to 255 + 255 =
        // 510, and the repeated entries let them do so without another mask. The last two rounds
        // read entries 256 and 257, which this loop has already filled.
        for (i = 0; i < kSize + 2; ++i) {
            m_selector[kSize + i] = m_selector[i];
            for (int32_t channel = 0; channel < 4; ++channel)
                for (int32_t axis = 0; axis < 2; ++axis)
                    m_gradients[channel][kSize + i][axis] = m_gradients[channel][i][axis];
        }
    }

    struct Stitch {
        int32_t width, height, wrapX, wrapY;
    };

    double noise(int32_t channel, double vx, double vy, const Stitch* stitch) const {
        // The offset makes coordinates above -4096 positive, so that the cast, which cuts toward
        // zero, acts as a floor and the fraction lies in [0, 1).
        double t = vx + kOffset;
        int32_t bx0 = int32_t(t) & kMask, bx1 = (bx0 + 1) & kMask;
        // rx0 is the distance from the left lattice point and rx1, which is negative or zero, the
        // distance from the right one; ry0 and ry1 do the same for the rows.
        const double rx0 = t - int64_t(t), rx1 = rx0 - 1;
        t = vy + kOffset;
        int32_t by0 = int32_t(t) & kMask, by1 = (by0 + 1) & kMask;
        const double ry0 = t - int64_t(t), ry1 = ry0 - 1;
        if (stitch) {
            if (bx0 >= stitch->wrapX) bx0 -= stitch->width;
            if (bx1 >= stitch->wrapX) bx1 -= stitch->width;
            if (by0 >= stitch->wrapY) by0 -= stitch->height;
            if (by1 >= stitch->wrapY) by1 -= stitch->height;
        }
        bx0 &= kMask;
        bx1 &= kMask;
        by0 &= kMask;
        by1 &= kMask;
        // The column is permuted first, the row is added, and the sum is permuted again to select
        // the gradient of each of the four corners.
        const int32_t i = m_selector[bx0], j = m_selector[bx1];
        const double* q00 = m_gradients[channel][m_selector[i + by0]];
        const double* q10 = m_gradients[channel][m_selector[j + by0]];
        const double* q01 = m_gradients[channel][m_selector[i + by1]];
        const double* q11 = m_gradients[channel][m_selector[j + by1]];
        // The curve 3r^2 - 2r^3 has zero slope at 0 and 1, so neighbouring cells join without a
        // visible crease.
        const double sx = rx0 * rx0 * (3 - 2 * rx0), sy = ry0 * ry0 * (3 - 2 * ry0);
        auto lerp = [](double at, double a, double b) { return a + at * (b - a); };
        const double a = lerp(sx, rx0 * q00[0] + ry0 * q00[1], rx1 * q10[0] + ry0 * q10[1]);
        const double b = lerp(sx, rx0 * q01[0] + ry1 * q01[1], rx1 * q11[0] + ry1 * q11[1]);
        return lerp(sy, a, b);
    }

private:
    int32_t m_selector[kSize + kSize + 2] = {};
    double m_gradients[4][kSize + kSize + 2][2] = {};
};

// The base frequency of a stitched tile of `size` pixels moved to the nearer of the
// two that repeat across the tile.
double stitchedFrequency(double frequency, double size) {
    // Nearness is measured as a ratio. With frequency 0.25 and size 10, 2.5 cells would fit, so
    // the candidates are 0.2 and 0.3; 0.25 / 0.2 = 1.25 exceeds 0.3 / 0.25 = 1.2, and 0.3 wins.
    // When less than one cell fits, low is 0, the first ratio is infinite and high is taken.
    if (frequency == 0) return 0;
    const double low = std::floor(size * frequency) / size, high = std::ceil(size * frequency) / size;
    return frequency / low < high / frequency ? low : high;
}

}  // namespace

void BitmapDataCore::noise(const SRECT& rect, int32_t seed, uint32_t low, uint32_t high,
                           uint32_t channelOptions, bool grayScale) {
    // Seed 0 would stall the generator and becomes 1. Negative seeds are large once unsigned and
    // are cut to 2^31 - 2, so they all give the same fill.
    uint32_t state = seed == 0 ? 1 : uint32_t(seed);
    if (state > 0x7FFFFFFEu) state = 0x7FFFFFFEu;
    // The full range 0 to 0xFFFFFFFF wraps to 0 here, and `next` tests for that before it takes
    // the remainder.
    const uint32_t range = high - low + 1;
    auto next = [&] {
        state = uint32_t(nextRandom(int32_t(state)));
        return range == 0 ? state + low : state % range + low;
    };
    const bool transparent = m_transparent;
    SRECT written;
    // Each draw depends on the one before, so this fill passes no workers and runs in row order.
    const bool done = forEachPixelIn(writableCanvas(), rect, written, [&](int32_t, int32_t, uint32_t& pixel) {
        uint32_t red = 0, green = 0, blue = 0;
        if (grayScale) {
            red = green = blue = next() & 255;
        } else {
            // A channel that is switched off takes no draw, so the channel options also shift the
            // values that the remaining channels and later pixels get. An opaque bitmap likewise
            // returns before the alpha draw.
            if (channelOptions & kRedChannel) red = next() & 255;
            if (channelOptions & kGreenChannel) green = next() & 255;
            if (channelOptions & kBlueChannel) blue = next() & 255;
        }
        const uint32_t colour = red << 16 | green << 8 | blue;
        if (!transparent) {
            pixel = colour | 0xFF000000u;
            return;
        }
        const uint32_t alpha = channelOptions & kAlphaChannel ? next() & 255 : 255;
        // The colour is made opaque and then scaled by the alpha, as a transparent bitmap stores
        // premultiplied channels.
        pixel = Zunder::scaleColorARGB(colour | 0xFF000000u, alpha);
    });
    if (done) invalidateRect(written, true);
}

void BitmapDataCore::perlinNoise(const SRECT& rect, const PerlinNoiseOptions& options) {
    if (!ensureOwnPixels()) return;
    const PerlinLattice lattice(options.seed);
    // The base is a cell size in pixels and its sign is dropped: 50 gives 0.02 cells per pixel. A
    // base of 0 gives frequency 0, so the noise does not vary along that axis.
    double fx = options.baseX == 0 ? 0 : 1 / std::fabs(options.baseX);
    double fy = options.baseY == 0 ? 0 : 1 / std::fabs(options.baseY);
    // The size comes from the rectangle as asked for, before clipping, so the stitched frequencies
    // do not depend on how much of it lies on the canvas.
    const double width = double(rect.xmax) - rect.xmin, height = double(rect.ymax) - rect.ymin;
    const bool stitch = options.stitch && width > 0 && height > 0;
    PerlinLattice::Stitch firstStitch{};
    if (stitch) {
        fx = stitchedFrequency(fx, width);
        fy = stitchedFrequency(fy, height);
        firstStitch.width = int32_t(std::lrint(width * fx));
        firstStitch.height = int32_t(std::lrint(height * fy));
        firstStitch.wrapX = int32_t(PerlinLattice::kOffset) + firstStitch.width;
        firstStitch.wrapY = int32_t(PerlinLattice::kOffset) + firstStitch.height;
    }
    const int32_t octaves = options.octaves;
    // The value follows from the channel and the bitmap position alone, and the lattice is only
    // read, which is what lets the bands run side by side. `tile` is copied per call because the
    // octaves change it.
    auto channelValue = [&](int32_t channel, int32_t x, int32_t y) {
        PerlinLattice::Stitch tile = firstStitch;
        double sum = 0, scale = 1;
        for (int32_t octave = 0; octave < octaves; ++octave) {
            // Offsets are in pixels and are added before the frequency is applied; an octave
            // beyond the end of the list gets 0.
            const double offsetX = octave < int32_t(options.offsetsX.size()) ? options.offsetsX[octave] : 0;
            const double offsetY = octave < int32_t(options.offsetsY.size()) ? options.offsetsY[octave] : 0;
            const double value = lattice.noise(channel, (x + offsetX) * fx * scale,
                                               (y + offsetY) * fy * scale, stitch ? &tile : nullptr);
            // Each octave doubles the frequency and halves the weight.
            sum += (options.fractalNoise ? value : std::fabs(value)) * 255 / scale;
            scale *= 2;
            tile.width *= 2;
            tile.wrapX = 2 * tile.wrapX - int32_t(PerlinLattice::kOffset);
            tile.height *= 2;
            tile.wrapY = 2 * tile.wrapY - int32_t(PerlinLattice::kOffset);
        }
        // Fractal noise is signed and is moved to the middle of the range: a sum of 0 gives 255 >>
        // 1 = 127, and -255 gives 0. The clamp is needed because several octaves together can pass
        // 255 in size.
        const long rounded = options.fractalNoise ? std::lrint(sum + 255) >> 1 : std::lrint(sum);
        return uint32_t(std::clamp<long>(rounded, 0, 255));
    };
    const uint32_t bits = options.channelOptions;
    const bool transparent = m_transparent;
    const PixelBandWorkers workers = m_host.pixelBandWorkers();
    SRECT written;
    const bool done = forEachPixelIn(
        m_canvas.get(), rect, written,
        [&](int32_t x, int32_t y, uint32_t& pixel) {
            // Lattice channels are handed out in turn to the channels that are on, so green alone
            // uses lattice channel 0, and alpha after a grey value uses channel 1.
            int32_t channel = 0;
            uint32_t red = 0, green = 0, blue = 0;
            if (options.grayScale) {
                red = green = blue = channelValue(channel++, x, y);
            } else {
                if (bits & kRedChannel) red = channelValue(channel++, x, y);
                if (bits & kGreenChannel) green = channelValue(channel++, x, y);
                if (bits & kBlueChannel) blue = channelValue(channel++, x, y);
            }
            uint32_t alpha = bits & kAlphaChannel ? channelValue(channel, x, y) : 255;
            if (!transparent) alpha = 255;
            // Colours are capped at the alpha rather than multiplied by it, which keeps the stored
            // pixel valid as premultiplied: red 200 with alpha 120 is stored as 120.
            red = std::min(red, alpha);
            green = std::min(green, alpha);
            blue = std::min(blue, alpha);
            pixel = alpha << 24 | red << 16 | green << 8 | blue;
        },
        &workers);
    if (done) invalidateRect(written, true);
}

}  // namespace render
