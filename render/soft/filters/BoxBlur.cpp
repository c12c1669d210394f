/*
 * Turns a box width into integer weights and slides that box along lines of 32-bit or 8-bit pixels
 * with a running sum, so the work per pixel does not grow with the width. One kernel serves the
 * rows and passes of a boxBlurPass call, and the lane types supply the arithmetic for either pixel
 * size. blurCanvasRect clips, converts where the kinds differ, locks both canvases, then blurs
 * horizontally into a transposed buffer and vertically out of it, which turns the image upright
 * again.
 */
#include "render/soft/filters/BoxBlur.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "render/bitmaps/Canvas.h"
#include "render/soft/bitmapdata/BitmapDataCore.h"
#include "render/soft/filters/BlurFilter.h"

namespace render {

using Zunder::SPOINT;
using Zunder::SRECT;

namespace {

// Answers 0 both for values that are no power of two and for 1, so 64 gives 6 while 80 and 1 give
// 0. For a kernel's total weight, which is far above 1, a zero shift therefore means that the
// multiplier must be used.
uint32_t log2IfPowerOfTwo(uint32_t value) {
    if (value == 0 || (value & (value - 1)) != 0) return 0;
    uint32_t shift = 0;
    while ((1u << shift) != value) ++shift;
    return shift;
}

// The product fits in 32 bits: the largest sum, 255 * 253 = 64515, times its mul 66314 is
// 4278247710, and the shift by 24 gives back 255. With mul rounded down to 66313 the same flat
// white line would drop to 254 on every pass.
uint32_t divideByWeight(uint32_t sum, const BoxBlurKernel& k) {
    return k.shift ? sum >> k.shift : (sum * k.mul) >> 24;
}

// Two 16-bit lanes per word: alpha-green and red-blue. A weighted sum of whole words
// is the weighted sum of each lane as long as every lane's result fits in 16 bits, which
// the kernel's total weight (at most 253) guarantees; intermediate wrap-round cancels.
struct ArgbLanes {
    using Element = uint32_t;
    uint32_t ag = 0;
    uint32_t rb = 0;

    static ArgbLanes of(uint32_t p) { return {(p >> 8) & 0x00FF00FF, p & 0x00FF00FF}; }
    void add(const ArgbLanes& p, uint32_t weight) {
        ag += p.ag * weight;
        rb += p.rb * weight;
    }
    void subtract(const ArgbLanes& p, uint32_t weight) {
        ag -= p.ag * weight;
        rb -= p.rb * weight;
    }
    uint32_t output(const BoxBlurKernel& k) const {
        // A zero alpha sum means that no tap had any alpha, and premultiplied pixels then carry no
        // colour either, so the divisions are skipped.
        if (ag < 65536) return 0;
        return divideByWeight(ag >> 16, k) << 24 | divideByWeight(rb >> 16, k) << 16 |
               divideByWeight(ag & 0xFFFF, k) << 8 | divideByWeight(rb & 0xFFFF, k);
    }
};

struct AlphaLane {
    using Element = uint8_t;
    uint32_t sum = 0;

    static AlphaLane of(uint8_t p) { return {p}; }
    void add(const AlphaLane& p, uint32_t weight) { sum += p.sum * weight; }
    void subtract(const AlphaLane& p, uint32_t weight) { sum -= p.sum * weight; }
    uint8_t output(const BoxBlurKernel& k) const { return sum ? uint8_t(divideByWeight(sum, k)) : 0; }
};

// One box run over a line: out[i * outStep] for every i, by a running sum that adds the
// entering taps and drops the leaving ones.
template <class Lanes>
void boxLine(const typename Lanes::Element* line, int32_t length, const BoxBlurKernel& k,
             typename Lanes::Element* out, int64_t outStep) {
    const int32_t n = int32_t(k.taps) - 1;
    const int32_t last = length - 1;
    // Clamping the index repeats the end pixels outward. It needs at least one pixel, which holds
    // because a kernel exists only for lines longer than 2.
    auto at = [&](int32_t i) { return Lanes::of(line[std::clamp(i, 0, last)]); };
    Lanes sum;
    for (int32_t j = -n; j <= n; ++j) sum.add(at(j), 1u << k.stepShift);
    sum.add(at(-n - 1), k.frac);
    sum.add(at(n + 1), k.frac);
    for (int32_t i = 0;; ++i) {
        out[i * outStep] = sum.output(k);
        if (i == last) break;
        // Moves the box from i to i + 1. With width 4 the weights are 8 16 16 16 8: tap i+2 rises
        // from 8 to 16, i-1 falls from 16 to 8, i+3 enters with 8 and i-2 leaves with 8.
        sum.add(at(i + n + 1), k.fracRest);
        sum.subtract(at(i - n), k.fracRest);
        sum.add(at(i + n + 2), k.frac);
        sum.subtract(at(i - n - 1), k.frac);
    }
}

template <class Lanes>
void boxBlurPass(const uint8_t* source, int64_t sourceStride, uint8_t* destination, int64_t destinationStride,
                 int32_t length, int32_t rows, int32_t passes, double width) {
    using Element = typename Lanes::Element;
    // Counted in elements, not bytes, so the destination stride must be a multiple of the element
    // size.
    const int64_t columnStep = destinationStride / int64_t(sizeof(Element));
    BoxBlurKernel kernel;
    // The kernel stays uninitialised when this is false, so every use of it has to remain behind
    // `blur`.
    const bool blur = length > 0 && passes > 0 && computeBoxBlurKernel(length, width, kernel);
    std::vector<Element> buffers[2];
    // The running sum rereads pixels behind the output position, so a run cannot write over its
    // own input. With three passes the line goes to buffer 0, then buffer 1, then the destination
    // column.
    if (blur && passes > 1)
        for (auto& buffer : buffers) buffer.resize(size_t(length));
    for (int32_t r = 0; r < rows; ++r) {
        const auto* line = reinterpret_cast<const Element*>(source + r * sourceStride);
        auto* column = reinterpret_cast<Element*>(destination) + r;
        // An unblurred line is still written transposed, because the caller's next pass expects
        // rows and columns swapped.
        if (!blur) {
            for (int32_t i = 0; i < length; ++i) column[i * columnStep] = line[i];
            continue;
        }
        for (int32_t pass = 0; pass < passes; ++pass) {
            if (pass == passes - 1) {
                boxLine<Lanes>(line, length, kernel, column, columnStep);
            } else {
                Element* into = buffers[pass & 1].data();
                boxLine<Lanes>(line, length, kernel, into, 1);
                line = into;
            }
        }
    }
}

void plainCopy(Canvas& source, const SRECT& rect, Canvas& destination, SPOINT point,
               const PixelBandWorkers& workers = {}) {
    copyPixelsCore(source, destination, rect, point, nullptr, true, workers);
}

}  // namespace

bool computeBoxBlurKernel(int32_t length, double width, BoxBlurKernel& k) {
    // NaN blurs nothing (a NaN compared with anything is false, so test it first).
    if (std::isnan(width)) return false;
    double b = std::min(width, 254.0);
    // Holding the width to half the line keeps the span no longer than the line, so the unsigned
    // innerCount below cannot wrap.
    b = std::min(length * 0.5, b);
    if (b <= 1.0) return false;
    // Narrow boxes get a finer weight unit and wide ones a coarser one. The total weight is at
    // most F * b, so it stays below 128 up to width 128 and reaches at most 253 beyond.
    const uint32_t s = b < 2 ? 6 : b < 4 ? 5 : b < 8 ? 4 : b < 16 ? 3 : b < 32 ? 2 : b < 64 ? 1 : 0;
    const uint32_t f = 1u << s;
    const double r = b * 0.5 - 0.5;
    const uint32_t n = uint32_t(r);
    // For width 4 on a line of 8 or more: F = 16, r = 1.5, n = 1, frac = 8, so the total weight is
    // 16 + 32 + 16 = 64 and the shift is 6.
    const uint32_t frac = uint32_t(r * f - double(n) * f);
    const uint32_t w = f + 2 * f * n + 2 * frac;
    k.taps = n + 1;
    k.span = 2 * (n + 1);
    k.shift = log2IfPowerOfTwo(w);
    // The integer part of 65536 / W and the next 16 bits of its fraction; for W = 253 they are 259
    // and 2331.
    k.reciprocalInt = 65536 / w;
    k.reciprocalFrac = uint32_t((65536ull % w << 16) / w);
    k.mul = uint32_t(16777216.0 / w) + 1;
    k.firstWeight = w + f - 2 * frac;
    k.stepShift = s;
    k.frac = frac;
    k.fracRest = f - frac;
    k.fracShift = log2IfPowerOfTwo(frac);
    k.fracRestShift = log2IfPowerOfTwo(f - frac);
    k.innerCount = uint32_t(length) - k.span;
    return true;
}

void boxBlurPassARGB(const uint8_t* source, int64_t sourceStride, uint8_t* destination,
                     int64_t destinationStride, int32_t length, int32_t rows, int32_t passes, double width) {
    boxBlurPass<ArgbLanes>(source, sourceStride, destination, destinationStride, length, rows, passes, width);
}

void boxBlurPassAlpha(const uint8_t* source, int64_t sourceStride, uint8_t* destination,
                      int64_t destinationStride, int32_t length, int32_t rows, int32_t passes, double width) {
    boxBlurPass<AlphaLane>(source, sourceStride, destination, destinationStride, length, rows, passes, width);
}

// With a quality factor of 1, blur 4 at scale 1 gives 4 + 1 = 5, halved to 2, which is how far the
// width 4 box reaches on each side.
int32_t blurMargin(double blur, double scale, int32_t quality) {
    double reach = (blur - 1) * scale + 1;
    if (std::isnan(reach) || reach < 1) reach = 1;
    const double value = std::min(reach * filterQualityFactor(quality) + 1, 16777216.0);
    return int32_t(std::lrint(value)) >> 1;
}

void blurCanvasRect(const BlurFilter& filter, BitmapDataHost* surfaces, Canvas* source, const SRECT& rect,
                    Canvas* destination, SPOINT point, const FilterScale& scale) {
    if (!source || !destination) return;
    SRECT from, to;
    if (!clipCopyRects(source->width.get(), source->height.get(), destination->width.get(),
                       destination->height.get(), rect, point, from, to))
        return;
    if (!isFilterKind(destination)) return;
    // Width 1 means no blur, so the part above 1 is what scales: blur 5 at scale 2 becomes 9, not
    // 10.
    const double bx = (filter.blurX - 1) * scale.x + 1, by = (filter.blurY - 1) * scale.y + 1;
    const bool nothing = std::isnan(bx) && std::isnan(by);
    // A NaN on a single axis fails the comparison and goes on to the passes, where it is replaced
    // by width 1.
    if (filter.quality <= 0 || nothing || (bx <= 1.00001 && by <= 1.00001)) {
        plainCopy(*source, from, *destination, {to.xmin, to.ymin});
        return;
    }
    const int32_t width = from.xmax - from.xmin, height = from.ymax - from.ymin;
    std::unique_ptr<Canvas> converted;
    // The passes move raw 32-bit pixels without changing their format, so both ends must be of one
    // kind before they run.
    if (source->kind.get() != destination->kind.get()) {
        if (!surfaces || !surfaces->isBitmapSizeAllowed(width, height)) return;
        converted = surfaces->createCanvas(width, height, destination->kind.get());
        if (!converted) return;
        plainCopy(*source, from, *converted, {0, 0});
        source = converted.get();
        // The temporary canvas holds just the clipped area, so the source rectangle restarts at
        // its origin.
        from = {0, width, 0, height};
    }
    if (!source->lock(&from, 0)) return;
    if (!destination->lock(&to, 0)) {
        source->unlock(Canvas::kUnchanged);
        return;
    }
    int32_t sourceStride = 0, destinationStride = 0;
    const uint8_t* sourcePixels = source->getPixelAddress(from.xmin, from.ymin, &sourceStride);
    uint8_t* destinationPixels = destination->getPixelAddress(to.xmin, to.ymin, &destinationStride);
    if (sourcePixels && destinationPixels) {
        // Each buffer row holds one image column, hence a stride of height * 4. The first pass has
        // read all its source pixels before the second writes any destination pixel.
        std::vector<uint32_t> buffer(size_t(width) * size_t(height));
        auto* columns = reinterpret_cast<uint8_t*>(buffer.data());
        const int64_t columnStride = int64_t(height) * 4;
        boxBlurPassARGB(sourcePixels, sourceStride, columns, columnStride, width, height, filter.quality,
                        std::isnan(bx) ? 1.0 : std::max(bx, 1.0));
        boxBlurPassARGB(columns, columnStride, destinationPixels, destinationStride, height, width,
                        filter.quality, std::isnan(by) ? 1.0 : std::max(by, 1.0));
    }
    destination->unlock(0);
    source->unlock(Canvas::kUnchanged);
}

int32_t subtractRect(const SRECT& a, const SRECT& b, SRECT out[4]) {
    // The comparisons are strict, so rectangles that merely share an edge do not overlap.
    const bool overlap = a.xmin < b.xmax && b.xmin < a.xmax && a.ymin < b.ymax && b.ymin < a.ymax;
    if (!overlap) {
        out[0] = b;
        return 1;
    }
    int32_t count = 0;
    // The top and bottom strips span just the shared columns, so no strip overlaps another. With a
    // = 2..5 and b = 0..10 on both axes the areas are 20, 50, 6 and 15, which is 100 - 9. If b
    // lies inside a, the count is 0.
    const int32_t x0 = std::max(a.xmin, b.xmin), x1 = std::min(a.xmax, b.xmax);
    if (b.xmin < a.xmin) out[count++] = {b.xmin, a.xmin, b.ymin, b.ymax};
    if (b.xmax > a.xmax) out[count++] = {a.xmax, b.xmax, b.ymin, b.ymax};
    if (b.ymin < a.ymin) out[count++] = {x0, x1, b.ymin, a.ymin};
    if (b.ymax > a.ymax) out[count++] = {x0, x1, a.ymax, b.ymax};
    return count;
}

}  // namespace render
