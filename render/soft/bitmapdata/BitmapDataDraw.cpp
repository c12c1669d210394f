/*
 * Draws one canvas into another by walking target pixels and mapping each centre back into the
 * source, so an enlarged bitmap leaves no gaps. drawBitmapPixels makes the checks that need no
 * pixels, gets the rectangle to visit from coveredArea and inverts the map. With both canvases
 * locked, SourcePixels fills a row buffer and each unbroken run of samples goes to the canvas row
 * function in one call.
 */
#include "render/soft/bitmapdata/BitmapDataDraw.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "render/bitmaps/Canvas.h"
#include "render/soft/surfaces/PixelBlocks.h"

namespace render {

using Zunder::SRECT;

namespace {

struct Affine {
    double a, b, c, d, tx, ty;
};

// Per-channel blend of two pixels with weight w of `second` (0..256).
uint32_t lerpPixel(uint32_t first, uint32_t second, uint32_t w) {
    // Two channels share each multiplication, 16 bits apart. The weights add up to 256, so a
    // channel sum is at most 255 * 256 = 65280 and cannot carry into its neighbour. Alpha and
    // colour get the same weights and rounding down, so premultiplied inputs give a premultiplied
    // result.
    const uint32_t rbFirst = first & 0x00FF00FF, rbSecond = second & 0x00FF00FF;
    const uint32_t agFirst = (first >> 8) & 0x00FF00FF, agSecond = (second >> 8) & 0x00FF00FF;
    const uint32_t rb = ((rbFirst * (256 - w) + rbSecond * w) >> 8) & 0x00FF00FF;
    const uint32_t ag = ((agFirst * (256 - w) + agSecond * w) >> 8) & 0x00FF00FF;
    return rb | (ag << 8);
}

class SourcePixels {
public:
    explicit SourcePixels(Canvas& canvas) : m_width(canvas.width.get()), m_height(canvas.height.get()) {
        // The address is kept as a plain pointer, so build this after locking the canvas and drop
        // it before unlocking.
        m_first = canvas.getPixelAddress(0, 0, &m_stride);
    }
    bool valid() const { return m_first != nullptr; }
    uint32_t at(int32_t x, int32_t y) const {
        x = std::clamp(x, 0, m_width - 1);
        y = std::clamp(y, 0, m_height - 1);
        return reinterpret_cast<const uint32_t*>(m_first + int64_t(y) * m_stride)[x];
    }
    // The pixel under (u, v); outside the bitmap, false.
    bool nearest(double u, double v, uint32_t& out) const {
        // The negated form also rejects NaN, and the casts below it only see values in range.
        if (!(u >= 0 && v >= 0 && u < m_width && v < m_height)) return false;
        out = at(int32_t(u), int32_t(v));
        return true;
    }
    bool bilinear(double u, double v, uint32_t& out) const {
        if (!(u >= 0 && v >= 0 && u < m_width && v < m_height)) return false;
        // Pixel centres lie at half coordinates. For u = 0.25, x is -0.25, x0 is -1 and wx is 192;
        // columns -1 and 0 both clamp to 0, so the edge pixel comes out unblended. A plain cast
        // instead of floor would turn -0.25 into 0.
        const double x = u - 0.5, y = v - 0.5;
        const double fx = std::floor(x), fy = std::floor(y);
        const auto x0 = int32_t(fx), y0 = int32_t(fy);
        const auto wx = uint32_t((x - fx) * 256), wy = uint32_t((y - fy) * 256);
        const uint32_t top = lerpPixel(at(x0, y0), at(x0 + 1, y0), wx);
        const uint32_t bottom = lerpPixel(at(x0, y0 + 1), at(x0 + 1, y0 + 1), wx);
        out = lerpPixel(top, bottom, wy);
        return true;
    }

private:
    int32_t m_width, m_height;
    int32_t m_stride = 0;
    const uint8_t* m_first = nullptr;
};

// The target pixels the mapped bitmap may touch, inside `clip` and the target.
bool coveredArea(const Affine& m, int32_t width, int32_t height, const SRECT& clip, const Canvas& target,
                 SRECT& out) {
    const double xs[4] = {0, double(width), 0, double(width)};
    const double ys[4] = {0, 0, double(height), double(height)};
    double left = INFINITY, right = -INFINITY, top = INFINITY, bottom = -INFINITY;
    for (int i = 0; i < 4; ++i) {
        const double x = m.a * xs[i] + m.c * ys[i] + m.tx, y = m.b * xs[i] + m.d * ys[i] + m.ty;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    const double xmin = std::max({left, double(clip.xmin), 0.0});
    const double xmax = std::min({right, double(clip.xmax), double(target.width.get())});
    const double ymin = std::max({top, double(clip.ymin), 0.0});
    const double ymax = std::min({bottom, double(clip.ymax), double(target.height.get())});
    // A NaN offset leaves the starting infinities in place, and this test then fails.
    if (!(xmin < xmax && ymin < ymax)) return false;
    // Rounded outward: edges 2.6 and 5.2 give columns 2 to 5. In an unrotated map the centres 2.5
    // and 5.5 then fall outside the bitmap and the sampler drops them.
    out = SRECT{int32_t(std::floor(xmin)), int32_t(std::ceil(xmax)), int32_t(std::floor(ymin)),
                int32_t(std::ceil(ymax))};
    return true;
}

}  // namespace

bool drawBitmapPixels(Canvas& target, const SRECT& clip, Canvas& source, const Zunder::FloatMatrix& map,
                      bool smoothing) {
    const PixelRowFunction blend = pixelRowFunction(target.kind.get(), source.kind.get());
    const int32_t width = source.width.get(), height = source.height.get();
    if (!blend || clip.isEmpty() || width < 1 || height < 1) return false;
    const Affine m{map.a, map.b, map.c, map.d, map.tx, map.ty};
    const double determinant = m.a * m.d - m.b * m.c;
    if (!std::isfinite(determinant) || determinant == 0) return false;
    SRECT area;
    if (!coveredArea(m, width, height, clip, target, area)) return false;
    // The inverse map, target pixel to bitmap pixel.
    const Affine inverse{m.d / determinant,
                         -m.b / determinant,
                         -m.c / determinant,
                         m.a / determinant,
                         (m.c * m.ty - m.d * m.tx) / determinant,
                         (m.b * m.tx - m.a * m.ty) / determinant};
    if (!source.lock(nullptr, 0)) return false;
    if (!target.lock(&area, 0)) {
        source.unlock(Canvas::kUnchanged);
        return false;
    }
    const SourcePixels pixels(source);
    const int32_t bytesPerPixel = Canvas::bitsPerPixel(target.kind.get()) / 8;
    std::vector<uint32_t> row(size_t(area.xmax - area.xmin));
    bool drawn = false;
    for (int32_t y = area.ymin; pixels.valid() && y < area.ymax; ++y) {
        // Points at column area.xmin, where `row` also starts: in an area from 10, a run starting
        // at 13 begins three pixels into both.
        uint8_t* line = target.getPixelAddress(area.xmin, y);
        if (!line) continue;
        // Runs of covered pixels, each composited at once.
        int32_t runStart = -1;
        auto flushRun = [&](int32_t end) {
            if (runStart < 0) return;
            PixelRow span{line + int64_t(runStart - area.xmin) * bytesPerPixel,
                          row.data() + (runStart - area.xmin), end - runStart, y, runStart};
            blend(span);
            drawn = true;
            runStart = -1;
        };
        for (int32_t x = area.xmin; x < area.xmax; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            const double u = inverse.a * px + inverse.c * py + inverse.tx;
            const double v = inverse.b * px + inverse.d * py + inverse.ty;
            uint32_t sample = 0;
            const bool inside = smoothing ? pixels.bilinear(u, v, sample) : pixels.nearest(u, v, sample);
            if (!inside) {
                flushRun(x);
                continue;
            }
            row[size_t(x - area.xmin)] = sample;
            if (runStart < 0) runStart = x;
        }
        // A run that reaches the right edge has met no outside pixel to end it.
        flushRun(area.xmax);
    }
    target.unlock(drawn ? 0 : Canvas::kUnchanged);
    source.unlock(Canvas::kUnchanged);
    return drawn;
}

}  // namespace render
