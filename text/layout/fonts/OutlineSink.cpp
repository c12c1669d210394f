/*
 * Collects a glyph's path elements as packed 32-bit words in a caller-supplied outline buffer, or
 * passes them on to a rasteriser. Init picks one handler per element type from the mode; the path
 * producer then calls through those slots, and each handler recovers the sink from the slot
 * pointer. Stored elements update the counts and the box as they arrive, and those that don't fit
 * go to a spill array. Finish must follow the last element, since it publishes the box and joins
 * the spill to the buffer.
 */
#include "text/layout/fonts/OutlineSink.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace coreplayer {

namespace {

constexpr uint32_t kOutlineNoBuffer = fontErrorCode(0x72, kModuleRenderer, kFontNoBuffer);

// The cast holds only while the slots are the first thing in OutlineSink.
OutlineSink* sinkOf(PathSlots* slots) {
    return reinterpret_cast<OutlineSink*>(slots);
}

// Counts only the points after the start, which is not written. A line record is thus 3 words, a
// quad 5 and a cubic 7.
uint32_t pointCount(uint32_t type) {
    return type == kPathCubic ? 3 : type == kPathQuad ? 2 : 1;
}

// Appends the element's record to the caller's buffer, or to the spill array once a
// record has been refused, and counts and boxes it.
void store(PathSlots* slots, const PathElement& element) {
    OutlineSink* sink = sinkOf(slots);
    Outline* outline = sink->outline;
    uint32_t words[7];
    uint32_t size = 1 + 2 * pointCount(element.type);
    words[0] = element.type;
    for (uint32_t i = 0; i < pointCount(element.type); ++i) {
        words[1 + 2 * i] = static_cast<uint32_t>(element.points[i].x);
        words[2 + 2 * i] = static_cast<uint32_t>(element.points[i].y);
    }
    // Room for the largest record, 28 bytes, is demanded whatever the element's size. The strict
    // comparison offsets rounding the capacity up: at 29 bytes `end` is 32, so a first record
    // fits, while at 28 even a move spills.
    uint64_t end = (uint64_t{outline->capacity} + 3) & ~uint64_t{3};
    uint64_t position = uint64_t{outline->wordCount} * 4;
    if (!sink->spilled && outline->buffer && position + 28 < end) {
        std::memcpy(outline->buffer + outline->wordCount, words, size * 4);
        outline->wordCount += size;
    } else {
        // Stays set until finish, so later, smaller records can't slip into the buffer ahead of
        // spilled ones and break the path order.
        sink->spilled = true;
        for (uint32_t i = 0; i < size; ++i) sink->spill.append(words[i]);
    }
    switch (element.type) {
        case kPathMove:
            ++outline->moves;
            // A move leaves the box alone; its point counts only once a segment starts from it.
            // Control points are boxed too, so the box can be larger than the curve.
            return;
        case kPathLine:
            ++outline->lines;
            break;
        case kPathQuad:
            ++outline->quads;
            break;
        default:
            ++outline->cubics;
            break;
    }
    boxInclude(sink->box, element.start.x, element.start.y);
    for (uint32_t i = 0; i < pointCount(element.type); ++i)
        boxInclude(sink->box, element.points[i].x, element.points[i].y);
}

// Entry n is the largest difference that n lines may cover. A difference of 100 exceeds entries 1
// and 2 (1 and 80) but not entry 3 (270), giving 3 lines; 15 is the ceiling.
constexpr int32_t kFlatteningBounds[16] = {0,    1,    80,    270,   640,   1250,  2160,  3430,
                                           5120, 7290, 10000, 13310, 17280, 21970, 27440, 65535};

// A cubic as n lines, n the smallest count whose bound covers the third difference in
// whole pixels, stepped by forward differences.
void flattenCubic(PathSlots* slots, const PathElement& cubic) {
    const FontPoint &p0 = cubic.start, &p1 = cubic.points[0], &p2 = cubic.points[1], &p3 = cubic.points[2];
    int64_t tx = int64_t{p3.x} - 3 * int64_t{p2.x} + 3 * int64_t{p1.x} - p0.x;
    int64_t ty = int64_t{p3.y} - 3 * int64_t{p2.y} + 3 * int64_t{p1.y} - p0.y;
    int64_t most = std::max(std::llabs(tx), std::llabs(ty));
    int64_t pixels = (most + 0xFFFF) >> 16;
    int n = 1;
    while (n < 15 && pixels > kFlatteningBounds[n]) ++n;
    // Power-basis coefficients in 64-bit 16.16; each point is evaluated directly, which
    // is what stepping the forward differences gives without its accumulated error.
    PathElement line{kPathLine, p0, {}};
    for (int i = 1; i <= n; ++i) {
        FontPoint q;
        if (i == n) {
            q = p3;
        } else {
            auto at = [&](int64_t a0, int64_t a1, int64_t a2, int64_t a3) {
                int64_t d = n;
                int64_t t = i, u = n - i;
                // Bernstein weights scaled by n cubed keep the sum in integers until one final
                // division. For n = 2, i = 1 they are 1, 3, 3, 1 over 8. Halves round away from
                // zero, so mirrored curves give mirrored points.
                int64_t value = a0 * u * u * u + 3 * a1 * t * u * u + 3 * a2 * t * t * u + a3 * t * t * t;
                int64_t denominator = d * d * d;
                return static_cast<int32_t>(value >= 0 ? (value + denominator / 2) / denominator
                                                       : -((-value + denominator / 2) / denominator));
            };
            q = {at(p0.x, p1.x, p2.x, p3.x), at(p0.y, p1.y, p2.y, p3.y)};
        }
        line.points[0] = q;
        store(slots, line);
        line.start = q;
    }
}

void quadAsCubicStored(PathSlots* slots, const PathElement& quad) {
    store(slots, quadToCubic(quad));
}

void forwardToRaster(PathSlots* slots, const PathElement& element) {
    PathSlots* raster = sinkOf(slots)->raster;
    if (!raster) return;
    switch (element.type) {
        case kPathMove:
            raster->moveTo(raster, element);
            break;
        case kPathLine:
            raster->lineTo(raster, element);
            break;
        case kPathQuad:
            // The raster gets no quads, so they are raised to cubics first. Nothing is stored on
            // this path, so counts and box keep their initial values.
            raster->cubicTo(raster, quadToCubic(element));
            break;
        default:
            raster->cubicTo(raster, element);
            break;
    }
}

}  // namespace

PathElement quadToCubic(const PathElement& quad) {
    const FontPoint &p0 = quad.start, &p1 = quad.points[0], &p2 = quad.points[1];
    constexpr int32_t kThree = 3 * kFixedOne;
    PathElement cubic{kPathCubic, p0, {}};
    // Each inner control point lies a third of the way from the quad's control point to an end: 0,
    // 3, 9 becomes 0, 2, 5, 9.
    cubic.points[0] = {p1.x + fixDiv16(p0.x - p1.x, kThree), p1.y + fixDiv16(p0.y - p1.y, kThree)};
    cubic.points[1] = {p1.x + fixDiv16(p2.x - p1.x, kThree), p1.y + fixDiv16(p2.y - p1.y, kThree)};
    cubic.points[2] = p2;
    return cubic;
}

void outlineSinkInit(OutlineSink* sink, Outline* outline, uint32_t mode, FontAllocator* memory,
                     FontStatus* status, PathSlots* raster) {
    sink->outline = outline;
    sink->box = FontBox{};
    sink->spilled = false;
    // A reused sink keeps its first spill allocator and ignores `memory`; only the status is
    // renewed.
    if (!sink->spill.allocator) sink->spill.init(memory, status);
    sink->spill.status = status;
    sink->spill.clear();
    sink->raster = raster;
    sink->status = status;
    outline->moves = outline->lines = outline->quads = outline->cubics = 0;
    outline->wordCount = 0;
    sink->slots.moveTo = store;
    sink->slots.lineTo = store;
    switch (mode) {
        case 1:
            sink->slots.quadTo = store;
            sink->slots.cubicTo = flattenCubic;
            break;
        case 3:
            sink->slots.moveTo = forwardToRaster;
            sink->slots.lineTo = forwardToRaster;
            sink->slots.quadTo = forwardToRaster;
            sink->slots.cubicTo = forwardToRaster;
            break;
        default:
            sink->slots.quadTo = quadAsCubicStored;
            sink->slots.cubicTo = store;
            break;
    }
}

void outlineSinkFinish(OutlineSink* sink, FontAllocator* clientAllocator, Outline* outline) {
    outline->box = sink->box;
    // The box is already published here, even when an error stops the spill from being joined.
    if (!sink->spilled || failed(sink->status)) return;
    uint64_t words = uint64_t{outline->wordCount} + sink->spill.count;
    void* grown = nullptr;
    // The byte size must fit the 32-bit `capacity`. A missing client allocator ends in the same
    // error as a failed growth, with the outline's buffer and counts unchanged.
    if (clientAllocator && words * 4 <= UINT32_MAX)
        grown = clientAllocator->realloc(clientAllocator, outline->buffer, static_cast<size_t>(words * 4),
                                         nullptr);
    if (!grown) {
        setFirstError(sink->status, kOutlineNoBuffer);
        return;
    }
    outline->buffer = static_cast<uint32_t*>(grown);
    outline->capacity = static_cast<uint32_t>(words * 4);
    // Copies behind the words already stored, so `wordCount` must still hold the old count here.
    std::memcpy(outline->buffer + outline->wordCount, sink->spill.data, sink->spill.count * 4);
    outline->wordCount = static_cast<uint32_t>(words);
    sink->spill.clear();
    sink->spilled = false;
}

void outlineSinkRelease(OutlineSink* sink) {
    sink->spill.release();
}

}  // namespace coreplayer
