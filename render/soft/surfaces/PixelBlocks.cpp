/*
 * Copies, blends, scrolls, fills and colour-transforms rectangles of canvas pixels. A copy is
 * clipped against every image it touches, the canvases are locked, and a row function is picked
 * from the pair of pixel kinds; the rows then run in bands on the caller and on any background
 * threads taken. The colour transform uses the same bands with its own row work. Locks, tables and
 * temporary buffers have to last until runInBands returns, because the bands read them through
 * plain pointers.
 */
#include "render/soft/surfaces/PixelBlocks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/jobs/BackgroundJobTargets.h"
#include "base/jobs/BackgroundThread.h"
#include "base/jobs/BackgroundThreadManager.h"
#include "render/bitmaps/BitmapCache.h"
#include "render/bitmaps/Canvas.h"
#include "render/bitmaps/SBitmapCore.h"
#include "render/soft/raster/ColorTransformTable.h"
#include "render/soft/raster/RGBI.h"
#include "render/soft/raster/RasterContext.h"

namespace render {

using Zunder::ColorTransform;
using Zunder::SPOINT;
using Zunder::SRECT;

namespace {

bool isWordKind(uint32_t kind) {
    return kind == Canvas::kOpaque32 || kind == Canvas::kAlpha32;
}

// The ordered 4 x 4 dither added to 8-bit channels before they drop to 5 bits.
constexpr uint8_t kDither[4][4] = {{7, 0, 5, 1}, {2, 6, 4, 3}, {4, 3, 7, 2}, {0, 6, 1, 5}};

// Dither or blending can push a sum past 255: 255 + 7 shifts down to 32, which the cap brings back
// to 31.
uint32_t quantise5(uint32_t sum) {
    return std::min<uint32_t>(sum >> 3, 31);
}

// Keeps black at 0 and takes full intensity to 255 by setting the three low bits: 1 becomes 15, 31
// becomes 255.
uint32_t expand5(uint32_t i) {
    return i == 0 ? 0 : (i << 3) | 7;
}

// The top bit of the 16 is ignored and the result is opaque, so 5-5-5 rows replace what lies
// beneath instead of blending.
uint32_t expand555(uint16_t p) {
    return 0xFF000000u | expand5((p >> 10) & 31) << 16 | expand5((p >> 5) & 31) << 8 | expand5(p & 31);
}

void copy16(const PixelRow& r) {
    std::memmove(r.destination, r.source, size_t(r.count) * 2);
}

void copy32(const PixelRow& r) {
    std::memmove(r.destination, r.source, size_t(r.count) * 4);
}

void expandTo32(const PixelRow& r) {
    auto* d = static_cast<uint32_t*>(r.destination);
    const auto* s = static_cast<const uint16_t*>(r.source);
    for (int32_t i = 0; i < r.count; ++i) d[i] = expand555(s[i]);
}

void copyForcingAlpha(const PixelRow& r) {
    auto* d = static_cast<uint32_t*>(r.destination);
    const auto* s = static_cast<const uint32_t*>(r.source);
    for (int32_t i = 0; i < r.count; ++i) d[i] = s[i] | 0xFF000000u;
}

// Source-over of premultiplied pixels, two channels per 32-bit lane.
void blendOver32(const PixelRow& r) {
    auto* d = static_cast<uint32_t*>(r.destination);
    const auto* s = static_cast<const uint32_t*>(r.source);
    for (int32_t i = 0; i < r.count; ++i) {
        const uint32_t src = s[i], a = src >> 24;
        if (a == 0) continue;
        if (a == 255) {
            d[i] = src;
            continue;
        }
        // Weighting by 256 - a cannot overflow a lane while source channels stay at or below their
        // alpha: with a 128 the destination keeps at most 127, and 127 + 128 is 255. An
        // unpremultiplied source could carry into the neighbouring channel.
        const uint32_t low = d[i] & 0x00FF00FF, high = (d[i] >> 8) & 0x00FF00FF, keep = 256 - a;
        // The high pair was shifted down by 8 beforehand, so its product already sits in place and
        // only needs the mask.
        d[i] = ((((low * keep) >> 8) & 0x00FF00FF) + (src & 0x00FF00FF)) |
               (((high * keep) & 0xFF00FF00) + (src & 0xFF00FF00));
    }
}

uint16_t ditherTo555(uint32_t p, uint32_t t) {
    return uint16_t(quantise5(((p >> 16) & 255) + t) << 10 | quantise5(((p >> 8) & 255) + t) << 5 |
                    quantise5((p & 255) + t));
}

void convertTo555(const PixelRow& r) {
    auto* d = static_cast<uint16_t*>(r.destination);
    const auto* s = static_cast<const uint32_t*>(r.source);
    // The dither cell follows the destination position, not the source's, so bands and adjoining
    // copies continue one pattern.
    for (int32_t i = 0; i < r.count; ++i) d[i] = ditherTo555(s[i], kDither[r.row & 3][(r.column + i) & 3]);
}

void blendOver555(const PixelRow& r) {
    auto* d = static_cast<uint16_t*>(r.destination);
    const auto* s = static_cast<const uint32_t*>(r.source);
    for (int32_t i = 0; i < r.count; ++i) {
        const uint32_t src = s[i], a = src >> 24, t = kDither[r.row & 3][(r.column + i) & 3];
        if (a == 0) continue;
        if (a == 255) {
            d[i] = ditherTo555(src, t);
            continue;
        }
        // Blends in 8 bits and drops to 5 once at the end. An old level of 16 expands to 135;
        // under alpha 128 it keeps 67, a source channel of 60 makes 127, and with dither 0 the
        // result is 15.
        const uint32_t under = expand555(d[i]), keep = 256 - a;
        auto channel = [&](int shift) {
            return quantise5(((((under >> shift) & 255) * keep) >> 8) + t + ((src >> shift) & 255));
        };
        d[i] = uint16_t(channel(16) << 10 | channel(8) << 5 | channel(0));
    }
}

// Indexed by destination kind x 3 + source kind.
constexpr PixelRowFunction kRowFunctions[9] = {
    copy16,     convertTo555,     blendOver555,  // onto 5-5-5
    expandTo32, copy32,           blendOver32,   // onto opaque 32-bit
    expandTo32, copyForcingAlpha, blendOver32,   // onto premultiplied 32-bit
};

int32_t bytesPerPixel(uint32_t kind) {
    return kind <= Canvas::kAlpha32 ? Canvas::bitsPerPixel(kind) / 8 : 0;
}

// Narrows the source span [first, last) to the coordinates that land inside [0, size)
// after moving by `shift`.
void clipSpan(int64_t& first, int64_t& last, int64_t shift, int64_t size) {
    // For a span of 0 to 100, shift -10 and size 50 leave 10 to 60. The result may be inverted
    // when nothing fits, so the caller has to compare the ends.
    first = std::max(first, -shift);
    last = std::min(last, size - shift);
}

struct CopyTarget {
    int32_t width;
    int32_t height;
    SPOINT point;
};

// Clips `sourceRect` of a source of the given size against every target; each target's
// rectangle is the clipped source moved to where the source's top-left corner lands.
bool clipCopy(int32_t sourceWidth, int32_t sourceHeight, const SRECT& sourceRect, const CopyTarget* targets,
              int32_t targetCount, SRECT& clippedSource, SRECT* clippedTargets) {
    int64_t x0 = std::min(sourceRect.xmin, sourceRect.xmax), x1 = std::max(sourceRect.xmin, sourceRect.xmax);
    int64_t y0 = std::min(sourceRect.ymin, sourceRect.ymax), y1 = std::max(sourceRect.ymin, sourceRect.ymax);
    // Taken before clipping, so pixels cut off at the left or top also move the landing point: a
    // source from -5 copied to 20 starts at source 0 and target 25.
    const int64_t originX = x0, originY = y0;
    clipSpan(x0, x1, 0, sourceWidth);
    clipSpan(y0, y1, 0, sourceHeight);
    for (int32_t i = 0; i < targetCount; ++i) {
        clipSpan(x0, x1, targets[i].point.x - originX, targets[i].width);
        clipSpan(y0, y1, targets[i].point.y - originY, targets[i].height);
    }
    if (x0 >= x1 || y0 >= y1) return false;
    clippedSource = {int32_t(x0), int32_t(x1), int32_t(y0), int32_t(y1)};
    for (int32_t i = 0; i < targetCount; ++i) {
        const int64_t dx = targets[i].point.x - originX, dy = targets[i].point.y - originY;
        clippedTargets[i] = {int32_t(x0 + dx), int32_t(x1 + dx), int32_t(y0 + dy), int32_t(y1 + dy)};
    }
    return true;
}

// Runs `prototype` over rows [0, height) in bands: one per worker taken and the last,
// which runs to the bottom, on the caller.
template <typename Job, typename JobInterface>
void runInBands(const PixelBandWorkers& workers, int32_t kind, int32_t height, bool useWorkers,
                const Job& prototype) {
    Zunder::BackgroundThread* taken[PixelBandWorkers::kMaxWorkers];
    int32_t count = 0;
    const int32_t wanted = std::clamp(workers.maxWorkers, 0, PixelBandWorkers::kMaxWorkers);
    // The bands are laid out for the number of threads actually taken; with none, the caller does
    // the whole height itself.
    if (useWorkers && workers.threads && wanted > 0)
        count = workers.threads->acquireThreads(wanted, taken, false);
    // Rounded down, with the remainder left to the caller: height 10 with three workers gives them
    // 0-2, 2-4 and 4-6, and the caller 6-10. Below one row per band the workers get empty ranges.
    const int32_t bandHeight = height / (count + 1);
    // The jobs live in this stack frame, so the function may not return before the wait loop at
    // the end has finished.
    Job jobs[PixelBandWorkers::kMaxWorkers];
    for (int32_t k = 0; k < count; ++k) {
        jobs[k] = prototype;
        jobs[k].first = k * bandHeight;
        jobs[k].last = (k + 1) * bandHeight;
        taken[k]->startJob(kind, static_cast<JobInterface*>(&jobs[k]));
    }
    Job own = prototype;
    own.first = count * bandHeight;
    own.last = height;
    own.run();
    for (int32_t k = 0; k < count; ++k) taken[k]->waitForJob();
}

// Pointers refer to the first row of the clipped area, and `first` and `last` count rows from
// there, so a band is a plain copy of the prototype with another range. With `alpha` set, each row
// goes through `scratch`; without it the row function reads the source directly.
struct CopyBand final : Zunder::PixelCopyBandJob {
    const uint8_t* source = nullptr;
    int64_t sourceStride = 0;
    uint8_t* destination = nullptr;
    int64_t destinationStride = 0;
    const uint8_t* alpha = nullptr;
    int64_t alphaStride = 0;
    PixelRowFunction toPremultiplied = nullptr;
    PixelRowFunction rowFunction = nullptr;
    int32_t width = 0;
    SPOINT origin;
    int32_t first = 0;
    int32_t last = 0;

    void copyBand() override { run(); }
    void run() const {
        std::vector<uint32_t> scratch(alpha ? size_t(width) : 0);
        for (int32_t y = first; y < last; ++y) {
            const void* row = source + y * sourceStride;
            if (alpha) {
                // Conversion comes before the multiplication, which scales all four channels of a
                // 32-bit word and so needs premultiplied pixels.
                toPremultiplied({scratch.data(), row, width, origin.y + y, origin.x});
                multiplyRowByAlpha(scratch.data(), reinterpret_cast<const uint32_t*>(alpha + y * alphaStride),
                                   width);
                row = scratch.data();
            }
            rowFunction({destination + y * destinationStride, row, width, origin.y + y, origin.x});
        }
    }
};

// Has two modes: with `table` set each row is unpacked, run through the channel table and packed
// again; with it null every channel is scaled by alphaMultiplier.
struct ColorTransformBand final : Zunder::ColorTransformBandJob {
    uint8_t* pixels = nullptr;
    int64_t stride = 0;
    int32_t width = 0;
    const ColorTransformTable* table = nullptr;
    const uint32_t* reciprocalAlpha = nullptr;
    uint32_t alphaMultiplier = 0;
    // An opaque canvas keeps alpha 255 whatever the transform does to alpha.
    uint32_t forcedAlpha = 0;
    int32_t first = 0;
    int32_t last = 0;

    void transformBand() override { run(); }
    void run() const {
        std::vector<RGBI> lanes(table ? size_t(width) : 0);
        for (int32_t y = first; y < last; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(pixels + y * stride);
            if (table) {
                for (int32_t i = 0; i < width; ++i) lanes[i] = RGBI::fromWord(row[i]);
                applyColorTransformTable(*table, reciprocalAlpha, lanes.data(), width);
                for (int32_t i = 0; i < width; ++i) row[i] = lanes[i].toWord() | forcedAlpha;
            } else {
                multiplyRowByFactor(row, width, alphaMultiplier, forcedAlpha);
            }
        }
    }
    // Takes m from 0 to 256, where 256 leaves channels unchanged and 128 turns a channel of 200
    // into 100. Colour is scaled along with alpha because the pixels are premultiplied.
    static void multiplyRowByFactor(uint32_t* row, int32_t count, uint32_t m, uint32_t forcedAlpha) {
        for (int32_t i = 0; i < count; ++i) {
            const uint32_t d = row[i];
            row[i] = ((((d & 0x00FF00FF) * m) >> 8) & 0x00FF00FF) |
                     ((((d >> 8) & 0x00FF00FF) * m) & 0xFF00FF00) | forcedAlpha;
        }
    }
};

// 65280 / a: the reciprocal through which the table pass undoes premultiplication.
struct ReciprocalAlpha {
    uint32_t values[256];
    ReciprocalAlpha() {
        // Fixed point with 8 fraction bits: 255 gives 256, meaning 1.0, and 128 gives 510. Alpha 0
        // has no reciprocal and is set to 0, which avoids the division.
        values[0] = 0;
        for (uint32_t a = 1; a < 256; ++a) values[a] = 65280 / a;
    }
};

// Clips `rect` to the canvas and locks it; the clipped rectangle goes to `area`.
bool lockWithin(Canvas& canvas, const SRECT& rect, SRECT& area) {
    // True means the lock is held and the caller has to unlock; on false there is nothing to undo.
    if (rect.isEmpty()) return false;
    area = {std::max(rect.xmin, 0), std::min(rect.xmax, canvas.width.get()), std::max(rect.ymin, 0),
            std::min(rect.ymax, canvas.height.get())};
    if (area.xmin >= area.xmax || area.ymin >= area.ymax) return false;
    return canvas.lock(&area, 0);
}

}  // namespace

PixelRowFunction pixelRowFunction(uint32_t destinationKind, uint32_t sourceKind) {
    // The test keeps the table index in range, and callers take null as nothing to copy. Opaque
    // 32-bit onto 5-5-5 is 0 * 3 + 1, which is convertTo555.
    if (destinationKind > Canvas::kAlpha32 || sourceKind > Canvas::kAlpha32) return nullptr;
    return kRowFunctions[destinationKind * 3 + sourceKind];
}

void multiplyRowByAlpha(uint32_t* destination, const uint32_t* source, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t a = source[i] >> 24, d = destination[i];
        // Skipped because dividing by 256 would darken a fully covered pixel: 255 * 255 >> 8 is
        // 254.
        if (a == 255) continue;
        destination[i] = a == 0 ? 0
                                : ((((d & 0x00FF00FF) * a) >> 8) & 0x00FF00FF) |
                                      ((((d >> 8) & 0x00FF00FF) * a) & 0xFF00FF00);
    }
}

BlitSource::BlitSource(Canvas& source)
    : width(source.width.get()), height(source.height.get()), kind(source.kind.get()), canvas(&source) {}

BlitSource::BlitSource(SBitmapCore& source, bool forWriting)
    : width(source.width.get()), height(source.height.get()), kind(kNoKind), bitmap(&source) {
    if (source.cacheItem && source.cacheItem->cache) source.cacheItem->cache->touch(source.cacheItem);
    // Held until the destructor, whatever the format turns out to be, so the unlock there needs no
    // condition beyond having a bitmap.
    source.lockBits(forWriting);
    const int32_t format = source.format.get();
    if (format != SBitmapCore::kRGB555 && format != SBitmapCore::kARGB32) return;
    bits = source.lockedBits.get();
    rowBytes = source.rowBytes.get();
    // `kind` is set only when there are pixels and a size; otherwise it stays kNoKind. 32-bit
    // bitmaps count as premultiplied and are therefore blended.
    if (bits && width > 0 && height > 0)
        kind = format == SBitmapCore::kRGB555 ? Canvas::kRGB555 : Canvas::kAlpha32;
}

BlitSource::~BlitSource() {
    if (bitmap) bitmap->unlockBits();
}

// A bitmap's rows are converted or blended onto the canvas like a canvas's.
void blitToCanvas(const BlitSource& source, Canvas& destination, const SRECT& sourceRect,
                  SPOINT destinationPoint, const PixelBandWorkers& workers) {
    if (source.canvas) {
        copyPixelsCore(*source.canvas, destination, sourceRect, destinationPoint, nullptr, false, workers);
        return;
    }
    if (!source.bits || sourceRect.isEmpty() || !destination.hasPixels()) return;
    const uint32_t destinationKind = destination.kind.get();
    const PixelRowFunction rowFunction = pixelRowFunction(destinationKind, source.kind);
    if (!rowFunction) return;
    const CopyTarget target{destination.width.get(), destination.height.get(), destinationPoint};
    SRECT from, to;
    if (!clipCopy(source.width, source.height, sourceRect, &target, 1, from, &to)) return;
    if (!destination.lock(&to, 0)) return;
    CopyBand band;
    int32_t destinationStride = 0;
    band.source = source.bits + from.ymin * source.rowBytes + int64_t(from.xmin) * bytesPerPixel(source.kind);
    band.sourceStride = source.rowBytes;
    band.destination = destination.getPixelAddress(to.xmin, to.ymin, &destinationStride);
    band.destinationStride = destinationStride;
    band.width = from.xmax - from.xmin;
    band.origin = {to.xmin, to.ymin};
    band.rowFunction = rowFunction;
    const int32_t height = from.ymax - from.ymin;
    if (band.destination) {
        // Small copies stay on the caller; the product is taken in 64 bits so that a large area
        // cannot wrap.
        const bool large = int64_t(band.width) * height > kMaxSingleThreadCopyPixels;
        runInBands<CopyBand, Zunder::PixelCopyBandJob>(workers, Zunder::kBackgroundJobPixelCopyBand, height,
                                                       large, band);
    }
    destination.unlock(0);
}

void blitIntoPaint(RasterContext& paint, const BlitSource& source, int64_t left, int64_t top, bool opaque,
                   const PixelBandWorkers& workers) {
    const SRECT& area = paint.targetRect;
    if (!paint.canvas || area.isEmpty() || area.xmin >= area.xmax || area.ymin >= area.ymax) return;
    const int64_t x0 = std::max<int64_t>(left, area.xmin),
                  x1 = std::min<int64_t>(left + source.width, area.xmax);
    const int64_t y0 = std::max<int64_t>(top, area.ymin),
                  y1 = std::min<int64_t>(top + source.height, area.ymax);
    if (x0 >= x1 || y0 >= y1) return;
    // An opaque source over the whole target hides every shape still pending, so those are dropped
    // unpainted. In other cases they are flushed first, so that they end up beneath the blit.
    if (opaque && x0 == area.xmin && x1 == area.xmax && y0 == area.ymin && y1 == area.ymax) {
        paint.resetEdges();
        paint.readBackTarget = 1;
    } else {
        paint.flush();
    }
    if (paint.dropsPixels) return;
    const SRECT from{int32_t(x0 - left), int32_t(x1 - left), int32_t(y0 - top), int32_t(y1 - top)};
    blitToCanvas(source, *paint.canvas, from, SPOINT{int32_t(x0), int32_t(y0)}, workers);
}

bool scrollCanvas(Canvas* canvas, int32_t dx, int32_t dy, int32_t height, int32_t width) {
    if (dx == 0 && dy == 0) return true;
    // The part still inside after the move: width 100 and dx 30 leave 70 columns. A scroll by the
    // full size or more moves nothing and counts as success.
    const int64_t rows = int64_t(height) - std::abs(int64_t(dy)),
                  columns = int64_t(width) - std::abs(int64_t(dx));
    if (rows < 1 || columns < 1) return true;
    if (canvas) {
        // kNotOnGPU alone continues with the CPU path; any other answer is final, even a failure.
        const Canvas::GPUScroll moved = canvas->scrollOnGPU(dx, dy, width, height);
        if (moved != Canvas::GPUScroll::kNotOnGPU) return moved == Canvas::GPUScroll::kScrolled;
    }
    if (!canvas || !canvas->hasPixels() || canvas->width.get() < width || canvas->height.get() < height)
        return false;
    const SRECT area{0, width, 0, height};
    if (!canvas->lock(&area, 0)) return false;
    const int64_t bytes = Canvas::bitsPerPixel(canvas->kind.get()) / 8;
    // At least one of the two is 0: dx -30 reads from column 30 and writes to 0, dx 30 the
    // reverse. The strip left uncovered keeps its old pixels.
    const int64_t fromColumn = std::max<int64_t>(-dx, 0), toColumn = std::max<int64_t>(dx, 0);
    int32_t stride = 0;
    uint8_t* base = canvas->getPixelAddress(0, 0, &stride);
    if (!base) {
        canvas->unlock(Canvas::kUnchanged);
        return false;
    }
    auto moveRow = [&](int64_t from, int64_t to) {
        std::memmove(base + to * stride + toColumn * bytes, base + from * stride + fromColumn * bytes,
                     size_t(columns * bytes));
    };
    // Rows move in the order that reads each one before it is overwritten: with dy 2 and height
    // 10, row 7 goes to 9 first, then 6 to 8. memmove covers the overlap within a row.
    if (dy < 0) {
        for (int64_t row = 0; row < rows; ++row) moveRow(row - dy, row);
    } else {
        for (int64_t row = rows - 1; row >= 0; --row) moveRow(row, row + dy);
    }
    canvas->unlock(0);
    return true;
}

// Overwrites without blending and without premultiplying, so `colour` has to be in the canvas's
// own pixel form. 5-5-5 canvases are left alone.
void fillCanvasRect(Canvas* canvas, const SRECT& rect, uint32_t colour) {
    if (!canvas || !canvas->hasPixels() || !isWordKind(canvas->kind.get())) return;
    SRECT area;
    if (!lockWithin(*canvas, rect, area)) return;
    int32_t stride = 0;
    uint8_t* first = canvas->getPixelAddress(area.xmin, area.ymin, &stride);
    const int32_t width = area.xmax - area.xmin;
    for (int32_t y = 0; first && y < area.ymax - area.ymin; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(first + int64_t(y) * stride);
        if (colour == 0) {
            std::memset(row, 0, size_t(width) * 4);
        } else {
            std::fill(row, row + width, colour);
        }
    }
    canvas->unlock(0);
}

bool clipCopyRects(int32_t sourceWidth, int32_t sourceHeight, int32_t destinationWidth,
                   int32_t destinationHeight, const SRECT& sourceRect, SPOINT destinationPoint,
                   SRECT& clippedSource, SRECT& clippedDestination) {
    const CopyTarget target{destinationWidth, destinationHeight, destinationPoint};
    return clipCopy(sourceWidth, sourceHeight, sourceRect, &target, 1, clippedSource, &clippedDestination);
}

void copyPixelsCore(Canvas& source, Canvas& destination, const SRECT& sourceRect, SPOINT destinationPoint,
                    const CopyAlphaSource* alpha, bool replace, const PixelBandWorkers& workers,
                    SRECT* changed) {
    // Stays empty on each early return; set to the destination rectangle only once rows have been
    // written.
    if (changed) changed->setEmpty();
    // A mask without pixels or in 5-5-5 is ignored, and the copy goes ahead as if none were given.
    const bool withAlpha =
        alpha && alpha->canvas && alpha->canvas->hasPixels() && isWordKind(alpha->canvas->kind.get());
    const uint32_t sourceKind = source.kind.get(), destinationKind = destination.kind.get();
    if (sourceRect.isEmpty() || !source.hasPixels() || !destination.hasPixels()) return;
    if (sourceRect.xmin > sourceRect.xmax || sourceRect.ymin > sourceRect.ymax) return;
    if (!pixelRowFunction(destinationKind, sourceKind)) return;
    CopyTarget targets[2] = {{destination.width.get(), destination.height.get(), destinationPoint}, {}};
    if (withAlpha) targets[1] = {alpha->canvas->width.get(), alpha->canvas->height.get(), alpha->point};
    SRECT from, to[2];
    if (!clipCopy(source.width.get(), source.height.get(), sourceRect, targets, withAlpha ? 2 : 1, from, to))
        return;
    if (!source.lock(&from, 0)) return;
    // Each failure gives back the locks taken so far, marked unchanged since nothing was written.
    if (!destination.lock(&to[0], 0)) {
        source.unlock(Canvas::kUnchanged);
        return;
    }
    if (withAlpha && !alpha->canvas->lock(&to[1], 0)) {
        destination.unlock(Canvas::kUnchanged);
        source.unlock(Canvas::kUnchanged);
        return;
    }
    CopyBand band;
    int32_t sourceStride = 0, destinationStride = 0, alphaStride = 0;
    band.source = source.getPixelAddress(from.xmin, from.ymin, &sourceStride);
    band.destination = destination.getPixelAddress(to[0].xmin, to[0].ymin, &destinationStride);
    band.alpha = withAlpha ? alpha->canvas->getPixelAddress(to[1].xmin, to[1].ymin, &alphaStride) : nullptr;
    band.sourceStride = sourceStride;
    band.destinationStride = destinationStride;
    band.alphaStride = alphaStride;
    band.width = from.xmax - from.xmin;
    band.origin = {to[0].xmin, to[0].ymin};
    const int32_t height = from.ymax - from.ymin;
    // With a mask the row function reads the premultiplied scratch row, so the kind of the
    // original source no longer counts.
    const uint32_t rowSourceKind = withAlpha ? uint32_t(Canvas::kAlpha32) : sourceKind;
    // `replace` matters only between premultiplied pixels: it stores transparent ones too, where
    // blendOver32 would leave the destination showing.
    band.rowFunction = replace && destinationKind == Canvas::kAlpha32 && rowSourceKind == Canvas::kAlpha32
                           ? copy32
                           : pixelRowFunction(destinationKind, rowSourceKind);
    // A premultiplied source is copied, not taken from the table, whose blendOver32 would mix it
    // with the previous row left in `scratch`.
    band.toPremultiplied =
        sourceKind == Canvas::kAlpha32 ? copy32 : pixelRowFunction(Canvas::kAlpha32, sourceKind);
    // A copy within one canvas whose rectangles overlap reads a snapshot of the source,
    // so no row or band sees pixels another has already written.
    std::vector<uint8_t> snapshot;
    const bool overlapping =
        from.xmax > to[0].xmin && to[0].xmax > from.xmin && from.ymax > to[0].ymin && to[0].ymax > from.ymin;
    if (&source == &destination && overlapping && band.source) {
        const int64_t rowBytes = int64_t(band.width) * bytesPerPixel(sourceKind);
        snapshot.resize(size_t(rowBytes * height));
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(snapshot.data() + y * rowBytes, band.source + y * band.sourceStride,
                        size_t(rowBytes));
        band.source = snapshot.data();
        band.sourceStride = rowBytes;
    }
    if (band.source && band.destination && (!withAlpha || band.alpha)) {
        const bool large = int64_t(band.width) * height > kMaxSingleThreadCopyPixels;
        runInBands<CopyBand, Zunder::PixelCopyBandJob>(workers, Zunder::kBackgroundJobPixelCopyBand, height,
                                                       large, band);
        if (changed) *changed = to[0];
    }
    if (withAlpha) alpha->canvas->unlock(Canvas::kUnchanged);
    destination.unlock(0);
    source.unlock(Canvas::kUnchanged);
}

void colorTransformCanvas(Canvas* canvas, const SRECT& rect, const ColorTransform& transform,
                          const PixelBandWorkers& workers) {
    if (!canvas || transform.flags == ColorTransform::kIdentity || !canvas->hasPixels()) return;
    const uint32_t kind = canvas->kind.get();
    if (!isWordKind(kind)) return;
    SRECT area;
    if (!lockWithin(*canvas, rect, area)) return;
    const auto& pairs = transform.pairs;
    // If alpha alone is multiplied, every channel of a premultiplied pixel shrinks by the same
    // factor, and the per-channel tables can be skipped.
    const bool alphaMultiplyOnly =
        pairs[ColorTransform::kRed].multiplier == 256 && pairs[ColorTransform::kGreen].multiplier == 256 &&
        pairs[ColorTransform::kBlue].multiplier == 256 && pairs[ColorTransform::kAlpha].offset == 0 &&
        pairs[ColorTransform::kRed].offset == 0 && pairs[ColorTransform::kGreen].offset == 0 &&
        pairs[ColorTransform::kBlue].offset == 0;
    // Built once, on first use, and only read afterwards, so bands on several threads can share
    // it.
    static const ReciprocalAlpha reciprocal;
    ColorTransformTable table{};
    ColorTransformBand band;
    int32_t stride = 0;
    band.pixels = canvas->getPixelAddress(area.xmin, area.ymin, &stride);
    band.stride = stride;
    band.width = area.xmax - area.xmin;
    band.reciprocalAlpha = reciprocal.values;
    band.forcedAlpha = kind == Canvas::kOpaque32 ? 0xFF000000u : 0;
    if (alphaMultiplyOnly) {
        // At most 256, so the product for a channel is at most 255 * 256 = 65280 and stays inside
        // its 16-bit lane.
        band.alphaMultiplier =
            uint32_t(std::clamp<int32_t>(pairs[ColorTransform::kAlpha].multiplier, 0, 256));
    } else {
        buildChannelTable(pairs[ColorTransform::kRed].multiplier, pairs[ColorTransform::kRed].offset,
                          table.red);
        buildChannelTable(pairs[ColorTransform::kGreen].multiplier, pairs[ColorTransform::kGreen].offset,
                          table.green);
        buildChannelTable(pairs[ColorTransform::kBlue].multiplier, pairs[ColorTransform::kBlue].offset,
                          table.blue);
        buildChannelTable(pairs[ColorTransform::kAlpha].multiplier, pairs[ColorTransform::kAlpha].offset,
                          table.alpha);
        // kDirect is chosen only for an opaque canvas whose alpha is neither scaled down nor
        // offset below zero; alpha then stays 255, so colours are the same premultiplied or not.
        const bool alphaMayChange = pairs[ColorTransform::kAlpha].multiplier < 256 ||
                                    pairs[ColorTransform::kAlpha].offset < 0 || kind == Canvas::kAlpha32;
        table.mode = alphaMayChange ? ColorTransformTable::kPremultiplied : ColorTransformTable::kDirect;
        band.table = &table;
    }
    // Threads are asked for whatever the size, unlike in copies. `table` is a local that the bands
    // point to, valid because runInBands waits.
    if (band.pixels)
        runInBands<ColorTransformBand, Zunder::ColorTransformBandJob>(
            workers, Zunder::kBackgroundJobColorTransformBand, area.ymax - area.ymin, true, band);
    canvas->unlock(0);
}

}  // namespace render
