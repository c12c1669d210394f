#include "text/layout/fonts/ScanConverter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace coreplayer {

namespace {

constexpr uint32_t kQuadTooLarge = fontErrorCode(0x289, kModuleRasterizer, kFontLimit);
constexpr uint32_t kCubicTooLarge = fontErrorCode(0x295, kModuleRasterizer, kFontLimit);
constexpr uint32_t kExtentOverflow = fontErrorCode(0x17C, kModuleRasterizer, kFontOutOfRange);
constexpr uint32_t kCoordinateTooFar = fontErrorCode(0x182, kModuleRasterizer, kFontOutOfRange);
constexpr uint32_t kBufferTooSmall = fontErrorCode(0x2D2, kModuleRasterizer, kFontLimit);

constexpr int64_t kMostCoordinate = int64_t{32767} << 16;
constexpr int32_t kLargestUnsplitCurve = 127 << 16;
constexpr int kMostSplits = 10;

ScanConverter* converterOf(PathSlots* slots) {
    return reinterpret_cast<ScanConverter*>(slots);
}

void moveTo(PathSlots* slots, const PathElement& element) {
    ScanConverter* converter = converterOf(slots);
    converter->current = element.points[0];
    converter->moved = true;
}

// A line to the element's end point; every end point widens the box. Horizontal lines
// are kept with the others (they add no area) so that the segments trace the outline.
void addLine(ScanConverter* converter, FontPoint to) {
    if (failed(converter->status)) return;
    FontPoint from = converter->current;
    if (std::llabs(int64_t{to.x}) > kMostCoordinate || std::llabs(int64_t{to.y}) > kMostCoordinate) {
        setFirstError(converter->status, kCoordinateTooFar);
        return;
    }
    if (std::llabs(int64_t{to.x} - from.x) > INT32_MAX || std::llabs(int64_t{to.y} - from.y) > INT32_MAX) {
        setFirstError(converter->status, kExtentOverflow);
        return;
    }
    boxInclude(converter->box, to.x, to.y);
    converter->segments.append({from, to, converter->moved});
    converter->moved = false;
    converter->current = to;
}

void lineTo(PathSlots* slots, const PathElement& element) {
    addLine(converterOf(slots), element.points[0]);
}

FontPoint half(FontPoint a, FontPoint b) {
    return {static_cast<int32_t>((int64_t{a.x} + b.x) >> 1), static_cast<int32_t>((int64_t{a.y} + b.y) >> 1)};
}

// A cubic in 1/256 pixel relative to `origin`, split on an explicit stack of up to six
// levels until each piece is monotone and flat, each piece then one line.
void flattenSmallCubic(ScanConverter* converter, const FontPoint p[4]) {
    int32_t minX = std::min({p[0].x, p[1].x, p[2].x, p[3].x});
    int32_t minY = std::min({p[0].y, p[1].y, p[2].y, p[3].y});
    struct Piece {
        int32_t x[4], y[4];
        int level;
    };
    Piece stack[8];
    int top = 0;
    Piece& first = stack[0];
    for (int i = 0; i < 4; ++i) first.x[i] = (p[i].x - minX) >> 8, first.y[i] = (p[i].y - minY) >> 8;
    first.level = 0;
    auto flatAndMonotone = [](const int32_t v[4]) {
        bool monotone =
            (v[0] <= v[1] && v[1] <= v[2] && v[2] <= v[3]) || (v[0] >= v[1] && v[1] >= v[2] && v[2] >= v[3]);
        int32_t span = std::abs(v[3] - v[0]);
        return monotone && std::abs(span - 3 * std::abs(v[1] - v[0])) < 151 &&
               std::abs(2 * span - 3 * std::abs(v[2] - v[0])) < 151;
    };
    while (top >= 0) {
        Piece piece = stack[top--];
        if (piece.level >= 6 || (flatAndMonotone(piece.x) && flatAndMonotone(piece.y))) {
            FontPoint end = (piece.level == 0 && top < 0)
                                ? p[3]
                                : FontPoint{minX + piece.x[3] * 256, minY + piece.y[3] * 256};
            addLine(converter, end);
            continue;
        }
        // de Casteljau halves; the second half goes below the first on the stack.
        Piece left, right;
        auto split = [](const int32_t v[4], int32_t l[4], int32_t r[4]) {
            int32_t ab = (v[0] + v[1]) >> 1, bc = (v[1] + v[2]) >> 1, cd = (v[2] + v[3]) >> 1;
            int32_t abc = (ab + bc) >> 1, bcd = (bc + cd) >> 1, mid = (abc + bcd) >> 1;
            l[0] = v[0], l[1] = ab, l[2] = abc, l[3] = mid;
            r[0] = mid, r[1] = bcd, r[2] = cd, r[3] = v[3];
        };
        split(piece.x, left.x, right.x);
        split(piece.y, left.y, right.y);
        left.level = right.level = piece.level + 1;
        stack[++top] = right;
        stack[++top] = left;
    }
    // The last line ends exactly at the curve's end, whatever the 1/256 rounding did.
    if (converter->current.x != p[3].x || converter->current.y != p[3].y) addLine(converter, p[3]);
}

bool flattenCubic(ScanConverter* converter, const FontPoint p[4], int depth) {
    int64_t width =
        int64_t{std::max({p[0].x, p[1].x, p[2].x, p[3].x})} - std::min({p[0].x, p[1].x, p[2].x, p[3].x});
    int64_t height =
        int64_t{std::max({p[0].y, p[1].y, p[2].y, p[3].y})} - std::min({p[0].y, p[1].y, p[2].y, p[3].y});
    if (width < kLargestUnsplitCurve && height < kLargestUnsplitCurve) {
        flattenSmallCubic(converter, p);
        return true;
    }
    if (depth >= kMostSplits) return false;
    FontPoint ab = half(p[0], p[1]), bc = half(p[1], p[2]), cd = half(p[2], p[3]);
    FontPoint abc = half(ab, bc), bcd = half(bc, cd), mid = half(abc, bcd);
    FontPoint first[4] = {p[0], ab, abc, mid}, second[4] = {mid, bcd, cd, p[3]};
    return flattenCubic(converter, first, depth + 1) && flattenCubic(converter, second, depth + 1);
}

void cubicTo(PathSlots* slots, const PathElement& element) {
    ScanConverter* converter = converterOf(slots);
    if (failed(converter->status)) return;
    FontPoint p[4] = {converter->current, element.points[0], element.points[1], element.points[2]};
    if (!flattenCubic(converter, p, 0)) setFirstError(converter->status, kCubicTooLarge);
}

void quadTo(PathSlots* slots, const PathElement& element) {
    ScanConverter* converter = converterOf(slots);
    if (failed(converter->status)) return;
    PathElement quad = element;
    quad.start = converter->current;
    PathElement cubic = quadToCubic(quad);
    FontPoint p[4] = {cubic.start, cubic.points[0], cubic.points[1], cubic.points[2]};
    if (!flattenCubic(converter, p, 0)) setFirstError(converter->status, kQuadTooLarge);
}

int32_t floorPixel(int32_t v) {
    return static_cast<int32_t>(int64_t{v} >> 16);
}
int32_t ceilPixel(int32_t v) {
    return static_cast<int32_t>((int64_t{v} + 0xFFFF) >> 16);
}

// Adds one line's signed area to the accumulation rows: for every row it crosses, the
// covered area of each cell it passes and the cover it leaves to the cells on its
// right, so that a running sum along a row gives each pixel's winding-weighted area.
// Coordinates are 16.16 relative to the bounds; the rows hold areas in 32.32. A line's
// extent fits in 31 bits either way (`addLine` refuses longer ones), so the crossing
// products fit in 64 bits; each row boundary's crossing is computed once, the bottom
// of one row being the top of the next.
void accumulateLine(GrowableArray<int64_t>& accumulation, int32_t width, int32_t height, int64_t x0,
                    int64_t y0, int64_t x1, int64_t y1) {
    if (y0 == y1) return;
    int64_t direction = 1;
    if (y0 > y1) std::swap(x0, x1), std::swap(y0, y1), direction = -1;
    constexpr int64_t kOne = 65536;
    const int64_t dx = x1 - x0, dy = y1 - y0;
    auto xAt = [&](int64_t y) { return y >= y1 ? x1 : x0 + (y - y0) * dx / dy; };
    int64_t firstRow = std::max<int64_t>(0, y0 >> 16);
    int64_t endRow = std::min<int64_t>(height, (y1 + kOne - 1) >> 16);
    size_t stride = static_cast<size_t>(width) + 2;
    const int64_t lastCell = int64_t{width} + 1;
    int64_t top = std::max(firstRow << 16, y0);
    int64_t xTop = xAt(top);
    for (int64_t y = firstRow; y < endRow; ++y) {
        int64_t* row = accumulation.data + static_cast<size_t>(y) * stride;
        int64_t bottom = std::min((y + 1) << 16, y1);  // above top: the first row starts at or after y0
        int64_t xBottom = xAt(bottom);
        int64_t d = (bottom - top) * direction;
        int64_t left = std::min(xTop, xBottom), right = std::max(xTop, xBottom);
        int64_t leftCell = left >> 16, rightCell = (right + kOne - 1) >> 16;
        auto add = [&](int64_t cell, int64_t value) {
            row[static_cast<size_t>(std::clamp<int64_t>(cell, 0, lastCell))] += value;
        };
        if (rightCell <= leftCell + 1) {
            int64_t mean = (xTop + xBottom) / 2 - (leftCell << 16);
            add(leftCell, d * kOne - d * mean);
            add(leftCell + 1, d * mean);
        } else {
            int64_t span = right - left;
            int64_t leftFraction = left - (leftCell << 16);
            int64_t rightFraction = right - (rightCell << 16) + kOne;
            int64_t first = (kOne - leftFraction) * (kOne - leftFraction) / (2 * span);
            int64_t last = rightFraction * rightFraction / (2 * span);
            add(leftCell, d * first);
            if (rightCell == leftCell + 2) {
                add(leftCell + 1, d * (kOne - first - last));
            } else {
                int64_t perCell = kOne * kOne / span;
                int64_t second = perCell * (kOne + kOne / 2 - leftFraction) / kOne;
                add(leftCell + 1, d * (second - first));
                for (int64_t cell = leftCell + 2; cell < rightCell - 1; ++cell) add(cell, d * perCell);
                int64_t beforeLast = second + (rightCell - leftCell - 3) * perCell;
                add(rightCell - 1, d * (kOne - beforeLast - last));
            }
            add(rightCell, d * last);
        }
        top = bottom;
        xTop = xBottom;
    }
}

}  // namespace

void ScanConverter::init(FontAllocator* memory, FontStatus* cell) {
    slots = {moveTo, lineTo, quadTo, cubicTo};
    allocator = memory;
    status = cell;
    segments.init(memory, cell);
    accumulation.init(memory, cell);
    reset();
}

void ScanConverter::reset() {
    segments.clear();
    box = FontBox{};
    current = {};
    moved = true;
    for (int32_t& bound : bounds) bound = 0;
}

void ScanConverter::finish() {
    for (int32_t& bound : bounds) bound = 0;
    if (box.isEmpty()) return;
    bounds[0] = floorPixel(box.xMin);
    bounds[1] = floorPixel(box.yMin);
    bounds[2] = ceilPixel(box.xMax);
    bounds[3] = ceilPixel(box.yMax);
}

void ScanConverter::adjustBounds(uint32_t kind, uint32_t flags) {
    if (kind != 2 || bounds[2] <= bounds[0]) return;
    int32_t margin = (flags & 8) ? 1 : 2;
    bounds[0] = roundDownToThird(bounds[0] - margin);
    bounds[2] = roundUpToThird(bounds[2] + margin);
}

uint64_t ScanConverter::sampleCount() const {
    if (failed(status)) return 0;
    return uint64_t(int64_t{bounds[2]} - bounds[0]) * uint64_t(int64_t{bounds[3]} - bounds[1]);
}

// Coverage by signed-area accumulation: each line adds its area to the cells it crosses
// and its cover to the cell after, a running sum along each row gives the winding-
// weighted area of every pixel, and the nonzero rule keeps its magnitude up to one.
void ScanConverter::fill(GlyphBitmap& bitmap) {
    if (failed(status)) return;
    int32_t width = bounds[2] - bounds[0], height = bounds[3] - bounds[1];
    uint64_t samples = sampleCount();
    if (samples > bitmap.capacity || (samples && !bitmap.buffer)) {
        setFirstError(status, kBufferTooSmall);
        return;
    }
    if (samples == 0) return;
    size_t stride = static_cast<size_t>(width) + 2;
    uint64_t cells = uint64_t{stride} * static_cast<uint64_t>(height);
    if (cells > UINT32_MAX || !accumulation.reserve(static_cast<uint32_t>(cells))) return;
    accumulation.count = static_cast<uint32_t>(cells);
    std::memset(accumulation.data, 0, sizeof(int64_t) * accumulation.count);
    int64_t originX = int64_t{bounds[0]} << 16, originY = int64_t{bounds[1]} << 16;
    for (uint32_t i = 0; i < segments.count; ++i) {
        const ScanSegment& s = segments[i];
        accumulateLine(accumulation, width, height, s.from.x - originX, s.from.y - originY, s.to.x - originX,
                       s.to.y - originY);
    }
    constexpr int64_t kFullArea = int64_t{1} << 32;
    for (int32_t y = 0; y < height; ++y) {
        const int64_t* row = accumulation.data + static_cast<size_t>(y) * stride;
        uint8_t* out = bitmap.buffer + static_cast<size_t>(y) * width;
        int64_t sum = 0;
        for (int32_t x = 0; x < width; ++x) {
            sum += row[x];
            // `coverageByte` of a non-negative area, whose zero needs no test.
            int64_t area = (std::min(sum < 0 ? -sum : sum, kFullArea) + 0x8000) >> 16;
            out[x] = static_cast<uint8_t>((area + 128 - (area >> 8)) >> 8);
        }
    }
}

void ScanConverter::release() {
    segments.release();
    accumulation.release();
}

namespace {

// Filters every row in place with `tap(before2, before1, x)`: the two samples before x
// are kept as they were before the filter overwrote them, the samples from x on are
// still the row's own (0 beyond the row's ends).
template <typename Tap>
void filterRows(GlyphBitmap& bitmap, Tap tap) {
    for (int32_t y = 0; y < bitmap.height; ++y) {
        uint8_t* row = bitmap.buffer + static_cast<size_t>(y) * bitmap.rowBytes;
        auto at = [&](int32_t x) { return x >= bitmap.width ? 0 : int32_t(row[x]); };
        int32_t before2 = 0, before1 = 0;
        for (int32_t x = 0; x < bitmap.width; ++x) {
            int32_t own = row[x];
            row[x] = static_cast<uint8_t>(tap(before2, before1, at, x));
            before2 = before1;
            before1 = own;
        }
    }
}

}  // namespace

void lcdFilterNormal(GlyphBitmap& bitmap) {
    filterRows(bitmap, [](int32_t before2, int32_t before1, auto at, int32_t x) {
        return (before2 + 11 * before1 + 12 * at(x) + 11 * at(x + 1) + at(x + 2) + 18) / 36;
    });
}

void lcdFilterLight(GlyphBitmap& bitmap) {
    filterRows(bitmap, [](int32_t, int32_t before1, auto at, int32_t x) {
        return (2 * before1 + 2 * at(x) + 2 * at(x + 1) + 3) / 6;
    });
}

}  // namespace coreplayer
