// Edit text on the GPU road: the classic text engine draws only through the rasterizer,
// so the field is painted by the display list's bitmap drawing into pixels of its own,
// over the whole device pixels its bounds cover, under the object's colour transform,
// and those pixels are drawn as one textured rectangle in the field's place in the
// object's blend. Into a clip level (the field inside a mask) the pixels at least half
// covered are written as rectangles, each row's runs of them, since a clip level takes
// no coverage. Static text drawn with the device's faces takes the same road, since
// those faces are drawn by the device text context into rasterizer edges.
//
// A field's device text runs, drawn in the normal blend, leave the painting: each run is
// drawn from the drawing context's device glyph cache, painted once in white into an
// alpha texture of the run's box (from the pen, the run's width and a quarter of the
// font's height to the right, the ascent up, the descent and 8 pixels down, cut by the
// field's clip and painted area) and drawn over the painted box in the run's colour.
// The same text in the same font is painted once for every field and every frame; a
// field whose painting holds nothing else uploads no pixels of its own.
//
// The pixels and their texture are kept as the object's device text cache on the
// drawing context's list, with the runs recorded while they were painted, and drawn
// again while the object draws through the same matrix, colour transform, bounds and
// scale: a change of the object frees its render cache, and this with it.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "display/draw/BitmapDrawing.h"
#include "display/draw/EditTextDraw.h"
#include "display/draw/RenderClipState.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "display/node/SObjectAuxiliaryData.h"
#include "player/core/CorePlayer.h"
#include "render/bitmaps/HeapCanvas.h"
#include "render/bitmaps/SBitmapCore.h"
#include "render/gpu/draw/DeviceGlyphCache.h"
#include "render/gpu/draw/DeviceTextCache.h"
#include "render/gpu/draw/GLDrawContext.h"
#include "render/gpu/draw/QuadTriangles.h"
#include "render/gpu/tess/FillStyle.h"
#include "render/gpu/textures/GLBitmapTexture.h"
#include "render/soft/fills/RColor.h"
#include "render/soft/raster/REdge.h"
#include "render/soft/raster/RasterContext.h"
#include "text/classic/RichEdit.h"
#include "text/layout/CTTextDevice.h"
#include "text/layout/DeviceTextContext.h"

namespace coreplayer {

namespace {

// Floor of the minimum and ceiling of the maximum of device units at `scale` a pixel,
// in 64 bits.
int64_t editTextPixelFloor(int64_t units, int32_t scale) {
    return units >= 0 ? units / scale : -((-units + scale - 1) / scale);
}

// A clip level takes no coverage: the painted pixels that are at least half covered
// write it, run by run along each row of `area`, as an outline would at the pixels'
// centres. Premultiplied, a pixel's largest byte is its alpha.
bool writePaintedCoverage(render::GLDrawContext& gpu, render::HeapCanvas& canvas, const Zunder::SRECT& area,
                          int32_t scale) {
    if (!canvas.lock(nullptr, 0)) return false;
    render::DrawState identity;
    identity.matrix.setFixedIdentity();
    bool drawn = gpu.setupFill(&identity, nullptr, 0, &gpu.maskFill, nullptr, 0, nullptr);
    std::vector<float> corners;
    std::vector<uint16_t> indices;
    auto flush = [&] {
        if (!indices.empty() && drawn)
            drawn = gpu.drawIndexed(corners.data(), nullptr, indices.data(), uint32_t(indices.size()));
        corners.clear();
        indices.clear();
    };
    for (int32_t y = area.ymin; y < area.ymax && drawn; ++y) {
        int32_t x = area.xmin;
        while (x < area.xmax) {
            auto covered = [&](int32_t at) {
                const uint8_t* pixel = canvas.getPixelAddress(at, y);
                return pixel && std::max({pixel[0], pixel[1], pixel[2], pixel[3]}) >= 128;
            };
            if (!covered(x)) {
                ++x;
                continue;
            }
            const int32_t first = x;
            while (x < area.xmax && covered(x)) ++x;
            const float x0 = float(first) * float(scale), x1 = float(x) * float(scale);
            const float y0 = float(y) * float(scale), y1 = float(y + 1) * float(scale);
            const uint16_t base = uint16_t(corners.size() / 2);
            const float quad[8] = {x0, y0, x1, y0, x0, y1, x1, y1};
            corners.insert(corners.end(), quad, quad + 8);
            render::appendQuadTriangles(indices, base);
            if (indices.size() / 6 == render::kQuadsPerIndexedCall) flush();
        }
    }
    flush();
    canvas.unlock(render::Canvas::kUnchanged);
    return drawn;
}

// What the kept pixels were painted for: a draw with an equal key shows the same pixels.
struct PaintedKey {
    Zunder::MATRIX matrix;
    Zunder::ColorTransform colorTransform;
    Zunder::SRECT bounds;
    int32_t scale = 0;
    // The device runs left the painting for the glyph cache.
    bool runsApart = false;

    bool sameAs(const PaintedKey& other) const {
        return std::memcmp(&matrix, &other.matrix, sizeof(matrix)) == 0 &&
               std::memcmp(&colorTransform, &other.colorTransform, sizeof(colorTransform)) == 0 &&
               std::memcmp(&bounds, &other.bounds, sizeof(bounds)) == 0 && scale == other.scale &&
               runsApart == other.runsApart;
    }
};

// A device run taken from the painting: drawn from the entry of `key` with its pen at
// (penX, penY) pixels in `argb`.
struct RecordedRun {
    render::DeviceRunKey key;
    int32_t penX = 0, penY = 0;
    uint32_t argb = 0;
};

// A recorded run the glyph cache has no entry for: painted once the field's painting
// is over, since the bitmap drawing paints one canvas at a time.
struct RunToPaint {
    size_t run = 0;
    textclassic::CTTextDevice* device = nullptr;
    textclassic::ECharFormat format;
    std::vector<textclassic::EChar> cells;
};

class RunRecorder final : public textclassic::DeviceRunSink {
public:
    RunRecorder(render::GLDrawContext& gpu, const Zunder::SRECT& area, std::vector<RecordedRun>& runs,
                std::vector<RunToPaint>& toPaint)
        : m_gpu(gpu), m_area(area), m_runs(runs), m_toPaint(toPaint) {}

    void deviceRun(textclassic::CTTextDevice& device, const textclassic::EChar* cells, int32_t count,
                   uint32_t argb, int32_t x, int32_t y) override {
        if (!cells || count <= 0) return;
        const textclassic::DeviceRunFont font = device.runFont();
        const int64_t width = int64_t(device.layoutGlyphs(cells, count, nullptr));
        const int64_t height = int64_t(font.ascent) + font.descent;
        const int64_t top = int64_t(y) - font.ascent;
        int64_t x0 = x, x1 = int64_t(x) + width + height / 4, y0 = top, y1 = top + height + 8;
        const Zunder::SRECT clip = device.clipInPixels();
        for (const Zunder::SRECT* cut : {&clip, &m_area}) {
            x0 = std::max<int64_t>(x0, cut->xmin);
            x1 = std::min<int64_t>(x1, cut->xmax);
            y0 = std::max<int64_t>(y0, cut->ymin);
            y1 = std::min<int64_t>(y1, cut->ymax);
        }
        if (x0 >= x1 || y0 >= y1) return;
        // A run beyond the largest box is painted as far as the box reaches.
        x1 = std::min<int64_t>(x1, x0 + render::DeviceGlyphCache::kLargestSide);
        y1 = std::min<int64_t>(y1, y0 + render::DeviceGlyphCache::kLargestSide);
        RecordedRun run;
        run.key.face = font.face;
        run.key.style = font.style;
        run.key.pixelSize = font.pixelSize;
        run.key.letterSpacing = font.letterSpacing;
        run.key.boxX = int32_t(x0 - x);
        run.key.boxY = int32_t(y0 - y);
        run.key.width = int32_t(x1 - x0);
        run.key.height = int32_t(y1 - y0);
        run.key.text.reserve(size_t(count));
        for (int32_t i = 0; i < count; ++i) run.key.text.push_back(cells[i].code);
        run.penX = x;
        run.penY = y;
        run.argb = argb;
        m_runs.push_back(std::move(run));
        const render::DeviceRunKey& key = m_runs.back().key;
        if (m_gpu.deviceGlyphs.holds(key)) return;
        for (const RunToPaint& waiting : m_toPaint)
            if (m_runs[waiting.run].key == key) return;
        m_toPaint.push_back(RunToPaint{m_runs.size() - 1, &device, device.selectedFormat(),
                                       std::vector(cells, cells + count)});
    }

private:
    render::GLDrawContext& m_gpu;
    const Zunder::SRECT m_area;
    std::vector<RecordedRun>& m_runs;
    std::vector<RunToPaint>& m_toPaint;
};

// Each run in white on a canvas of its box with a margin of the line's height on every
// side, its box's coverage into the glyph cache. The rasterizer gathers what lies past
// a canvas's edge into the edge's pixels; the margin takes that, so the box is cut at
// its sides as the field's clip cuts the painted field.
void paintRuns(render::GLDrawContext& gpu, SObject& object, const std::vector<RecordedRun>& runs,
               const std::vector<RunToPaint>& toPaint, int32_t scale) {
    CorePlayer* player = object.player;
    std::vector<uint8_t> coverage;
    for (const RunToPaint& each : toPaint) {
        const RecordedRun& run = runs[each.run];
        const int32_t margin = std::clamp(run.key.height, 8, render::DeviceGlyphCache::kLargestSide);
        const int32_t boxWidth = run.key.width, boxHeight = run.key.height;
        const int32_t width = boxWidth + 2 * margin, height = boxHeight + 2 * margin;
        render::HeapCanvas canvas(nullptr, width, height, render::Canvas::kAlpha32);
        if (!canvas.hasPixels()) continue;
        canvas.clearRect(nullptr);
        render::REdge* edges = nullptr;
        render::RColor* colours = nullptr;
        const bool painted = player->displayList.bitmapDrawing().paintWith(
            canvas, scale, [&](render::RasterContext& rasterizer) {
                DeviceTextContext context(player, object.paintList(), &rasterizer, &edges, &colours, height,
                                          scale);
                context.clipToRect(0, 0, width, height);
                each.device->drawRunInto(context, each.format, each.cells.data(), int32_t(each.cells.size()),
                                         margin - run.key.boxX, margin - run.key.boxY);
                if (edges || colours) rasterizer.addShape(edges, colours, 0, nullptr);
            });
        player->edgeAllocator.freeChain(edges);
        while (render::RColor* colour = colours) {
            colours = colour->nextInShape;
            delete colour;
        }
        if (!painted || !canvas.lock(nullptr, 0)) continue;
        // White premultiplied: every byte of a pixel is its coverage.
        coverage.assign(size_t(boxWidth) * size_t(boxHeight), 0);
        for (int32_t row = 0; row < boxHeight; ++row) {
            const uint8_t* pixel = canvas.getPixelAddress(margin, margin + row);
            for (int32_t column = 0; pixel && column < boxWidth; ++column, pixel += 4)
                coverage[size_t(row) * size_t(boxWidth) + size_t(column)] =
                    std::max({pixel[0], pixel[1], pixel[2], pixel[3]});
        }
        canvas.unlock(render::Canvas::kUnchanged);
        gpu.deviceGlyphs.add(run.key, coverage.data(), size_t(boxWidth));
    }
}

// Whether any pixel of the area holds something.
bool paintsAnything(render::HeapCanvas& canvas, const Zunder::SRECT& area) {
    if (!canvas.lock(nullptr, 0)) return true;
    bool any = false;
    for (int32_t y = area.ymin; y < area.ymax && !any; ++y) {
        const uint8_t* row = canvas.getPixelAddress(area.xmin, y);
        if (!row) continue;
        for (int32_t byte = 0; byte < (area.xmax - area.xmin) * 4 && !any; ++byte) any = row[byte] != 0;
    }
    canvas.unlock(render::Canvas::kUnchanged);
    return any;
}

// The painted pixels of one object, `area` of them painted, and their texture (made on
// the first draw that is not into a clip level).
class PaintedTextCache final : public render::DeviceTextCache {
public:
    PaintedTextCache(render::GLDrawContext& gpu, SObject& owner, const PaintedKey& key,
                     std::unique_ptr<render::HeapCanvas> canvas, const Zunder::SRECT& area,
                     std::vector<RecordedRun> runs, bool boxPainted)
        : DeviceTextCache(gpu.deviceTextCaches,
                          uint64_t(canvas->width.get()) * uint64_t(canvas->height.get())),
          key(key),
          area(area),
          runs(std::move(runs)),
          boxPainted(boxPainted),
          m_owner(owner),
          m_canvas(std::move(canvas)) {
        m_pixels.attachCanvas(m_canvas.get(), m_canvas->width.get(), m_canvas->height.get());
        m_pixels.transparent = 1;
    }
    ~PaintedTextCache() override {
        if (m_owner.gpuTextCache == this) m_owner.gpuTextCache = nullptr;
    }

    render::HeapCanvas& canvas() { return *m_canvas; }
    render::SBitmapCore& pixels() { return m_pixels; }

    const PaintedKey key;
    const Zunder::SRECT area;
    // The device runs drawn over the pixels, when they left the painting.
    const std::vector<RecordedRun> runs;
    // The pixels hold something besides those runs.
    const bool boxPainted;

private:
    SObject& m_owner;
    std::unique_ptr<render::HeapCanvas> m_canvas;
    // Goes before its canvas, taking its texture with it.
    render::SBitmapCore m_pixels;
};

// The object's kept pixels when they were painted for `key` on this context; otherwise
// they are freed and the object painted again, null when it cannot be.
PaintedTextCache* paintedPixels(render::GLDrawContext& gpu, SObject& object, const PaintedKey& key,
                                const Zunder::SRECT& area, int32_t width, int32_t height, bool& failed) {
    auto* kept = static_cast<PaintedTextCache*>(object.gpuTextCache);
    if (kept && kept->list() == &gpu.deviceTextCaches && kept->key.sameAs(key)) {
        gpu.deviceTextCaches.touch(kept);
        return kept;
    }
    delete kept;
    auto canvas = std::make_unique<render::HeapCanvas>(nullptr, width, height, render::Canvas::kAlpha32);
    if (!canvas->hasPixels()) {
        failed = true;
        return nullptr;
    }
    // Painted tinted, as the rasterizer paints the field into the frame: the box, the
    // border and each glyph take the object's colour transform one by one, so a
    // translucent glyph shows the translucent box under it. Tinting the flattened
    // field instead would let the glyphs cover the box.
    RenderClipState painted;
    painted.matrix = key.matrix;
    painted.colorTransform = key.colorTransform;
    // A field drawn for the GPU counts as advanced while it is painted: its embedded fonts
    // take the glyph engine wherever the engine would draw an advanced field.
    // (A field's own side record holds it.)
    struct AdvancedWhilePainted {
        SObjectAuxiliaryData* record = nullptr;
        explicit AdvancedWhilePainted(SObject& object) {
            if (!object.richEdit() || !object.hasOwnAuxiliaryData()) return;
            SObjectAuxiliaryData* own = object.ensureOwnAuxiliaryData();
            if (!own || own->forcesAdvancedAntiAliasing) return;
            own->forcesAdvancedAntiAliasing = true;
            record = own;
        }
        ~AdvancedWhilePainted() {
            if (record) record->forcesAdvancedAntiAliasing = false;
        }
    } advanced(object);
    std::vector<RecordedRun> runs;
    std::vector<RunToPaint> toPaint;
    RunRecorder recorder(gpu, area, runs, toPaint);
    textclassic::CTTextDevice* device =
        key.runsApart ? dynamic_cast<textclassic::CTTextDevice*>(&object.richEdit()->device()) : nullptr;
    {
        // The recorder hears the runs of this drawing alone: the sink is cleared when the
        // scope ends, on the way out too, before the runs are painted.
        struct SinkScope {
            textclassic::CTTextDevice* device;
            ~SinkScope() {
                if (device) device->setRunSink(nullptr);
            }
        } sinkScope{device};
        if (device) device->setRunSink(&recorder);
        if (!object.player->displayList.bitmapDrawing().drawObjectAt(object, *canvas, painted, key.scale,
                                                                     &area))
            return nullptr;
    }
    paintRuns(gpu, object, runs, toPaint, key.scale);
    const bool boxPainted = !key.runsApart || paintsAnything(*canvas, area);
    // Painting builds and lets go of the object's render cache; what it kept is freed.
    delete object.gpuTextCache;
    auto* made = new PaintedTextCache(gpu, object, key, std::move(canvas), area, std::move(runs), boxPainted);
    object.gpuTextCache = made;
    return made;
}

}  // namespace

bool drawEditTextWithGPU(render::GLDrawContext& gpu, SObject& object, const render::DrawState& state) {
    if (!object.richEdit()) return true;
    return drawPaintedWithGPU(gpu, object, state);
}

bool drawPaintedWithGPU(render::GLDrawContext& gpu, SObject& object, const render::DrawState& state) {
    const Zunder::SRECT& bounds = object.deviceBounds;
    if (bounds.isEmpty() || bounds.xmin >= bounds.xmax || bounds.ymin >= bounds.ymax) return true;
    const int32_t scale = int32_t(std::max<uint32_t>(gpu.coordinateScale, 1));
    const int64_t x0 = editTextPixelFloor(bounds.xmin, scale), y0 = editTextPixelFloor(bounds.ymin, scale);
    // One pixel more on the far sides, where the field's border is drawn.
    const int64_t x1 = -editTextPixelFloor(-int64_t(bounds.xmax), scale) + 1;
    const int64_t y1 = -editTextPixelFloor(-int64_t(bounds.ymax), scale) + 1;
    // The text engine places the field's glyphs by the field's own place on the stage,
    // so its pixels are those of the frame up to the field's far corner; only the
    // field's rectangle of them is painted and drawn.
    const int64_t largest = gpu.maxTextureSize ? int64_t(gpu.maxTextureSize) : 4096;
    if (x1 <= 0 || y1 <= 0) return true;
    if (x1 > largest || y1 > largest) return false;
    const int32_t width = int32_t(x1), height = int32_t(y1);
    const Zunder::SRECT clip{int32_t(std::max<int64_t>(x0, 0)), width, int32_t(std::max<int64_t>(y0, 0)),
                             height};
    PaintedKey key;
    key.matrix = state.matrix;
    key.colorTransform = state.colorTransform;
    key.bounds = bounds;
    key.scale = scale;
    // Runs blended one by one show what the painted field shows only in the normal blend.
    const int32_t blend = render::GLDrawContext::resolveBlendMode(&state.blendStack, 0);
    key.runsApart = object.richEdit() && !gpu.writingClipMask &&
                    (blend == render::kGPUBlendNone || blend == render::kGPUBlendNormal);
    bool failed = false;
    PaintedTextCache* painted = paintedPixels(gpu, object, key, clip, width, height, failed);
    if (!painted) return !failed;
    if (gpu.writingClipMask) return writePaintedCoverage(gpu, painted->canvas(), clip, scale);
    // A run whose entry another field's runs evicted is painted again with the field;
    // when even that leaves one out (the field's runs pass the cache's budget), the
    // field is painted whole.
    auto entriesOf = [&gpu](const PaintedTextCache& cache) {
        std::vector<render::DeviceGlyphCache::Entry*> entries;
        for (const RecordedRun& run : cache.runs) {
            render::DeviceGlyphCache::Entry* entry = gpu.deviceGlyphs.find(run.key);
            if (!entry) return std::vector<render::DeviceGlyphCache::Entry*>{};
            entries.push_back(entry);
        }
        return entries;
    };
    std::vector<render::DeviceGlyphCache::Entry*> entries = entriesOf(*painted);
    for (int attempt = 0; entries.size() != painted->runs.size() && attempt < 2; ++attempt) {
        delete painted;
        if (attempt == 1) key.runsApart = false;
        painted = paintedPixels(gpu, object, key, clip, width, height, failed);
        if (!painted) return !failed;
        entries = entriesOf(*painted);
    }
    bool drawn = true;
    if (painted->boxPainted)
        drawn = drawPixelsWithGPU(gpu, painted->pixels(), state, 0, 0,
                                  Zunder::SRECT{clip.xmin, width, clip.ymin, height}, scale);
    for (size_t i = 0; i < entries.size() && drawn; ++i) {
        const RecordedRun& run = painted->runs[i];
        drawn = gpu.deviceGlyphs.draw(*entries[i], state, run.penX, run.penY, run.argb);
    }
    return drawn;
}

bool drawPixelsWithGPU(render::GLDrawContext& gpu, render::SBitmapCore& pixels,
                       const render::DrawState& state, int32_t originX, int32_t originY,
                       const Zunder::SRECT& area, int32_t scale) {
    render::GLBitmapTexture* texture = render::GLBitmapTexture::of(gpu, pixels);
    if (!texture) return false;
    render::BitmapFillStyle fill;
    Zunder::MATRIX toDevice;
    toDevice.setFixedScale(scale << 16, scale << 16);
    toDevice.tx = originX * scale;
    toDevice.ty = originY * scale;
    fill.setMatrix(toDevice);
    fill.bitmap = texture;
    fill.translucent = 1;
    render::DrawState drawn = state;
    drawn.matrix = Zunder::MATRIX();
    drawn.matrix.setFixedIdentity();
    drawn.colorTransform.setIdentity();
    if (!gpu.setupFill(&drawn, nullptr, 0, &fill, nullptr, 0, nullptr)) return false;
    return gpu.drawRect(float(area.xmin) * float(scale), float(area.ymin) * float(scale),
                        float(area.xmax) * float(scale), float(area.ymax) * float(scale));
}

}  // namespace coreplayer
