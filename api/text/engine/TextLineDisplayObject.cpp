#include "api/text/engine/TextLineDisplayObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "api/text/engine/TextLineFrames.h"
#include "api/text/engine/TextLineGpu.h"
#include "api/text/engine/TextLineObject.h"
#include "base/geom/CoordinateUnits.h"
#include "base/geom/FixedArithmetic.h"
#include "display/draw/BitmapDisplay.h"
#include "display/draw/BitmapDrawing.h"
#include "display/draw/RenderClipState.h"
#include "display/list/DisplayList.h"
#include "display/list/RasterTarget.h"
#include "display/swf/EdgeCollector.h"
#include "display/swf/SfntCharacterFace.h"
#include "player/core/CorePlayer.h"
#include "player/view/View.h"
#include "render/bitmaps/BitmapCache.h"
#include "render/bitmaps/Canvas.h"
#include "render/bitmaps/HeapCanvas.h"
#include "render/bitmaps/SBitmapCore.h"
#include "render/gpu/draw/MeshCache.h"
#include "render/soft/fills/GlyphBatch.h"
#include "render/soft/fills/RColor.h"
#include "render/soft/raster/REdge.h"
#include "render/soft/raster/RasterContext.h"
#include "text/classic/maravex/MaravexFonts.h"
#include "text/classic/maravex/SMaravexRenderer.h"
#include "text/layout/CTTextDevice.h"
#include "text/layout/DeviceTextContext.h"
#include "text/layout/LayoutLine.h"
#include "text/layout/TextEngineGlue.h"
#include "text/layout/fonts/FontInstance.h"
#include "text/layout/fonts/SfntFont.h"

namespace coreplayer {

namespace {

// Glyph outlines are asked for at 1024 units to the em.
constexpr int32_t kOutlineUnitsPerEm = 1024;
constexpr double kLayoutUnitsPerPixel = 2048.0;
constexpr double kTwipsPerLayoutUnit = kTwipsPerPixel / kLayoutUnitsPerPixel;
// A synthesized slant leans the glyph by a fifth of its size.
constexpr double kSyntheticSlant = 0.2;
// A cubic segment is drawn as this many straight pieces.
constexpr int kCubicPieces = 8;
// On a line without render settings, runs up to this size on the device (pixels) are
// drawn as coverage images; larger ones as outlines.
constexpr float kMostRasterGlyphPixels = 100.0f;
// On a line with render settings, runs up to this size in twips times the glyph
// engine's scale are drawn through it; larger ones as outlines.
constexpr float kMostMaravexGlyphSize = 2000.0f;

// The coverage images of a line's raster glyphs, owned by the batch of the line's glyph
// fill: each record's image is rendered when it is added, so nothing is left to render
// when the fill is prepared.
class TextLineGlyphBatch final : public render::GlyphBatch, public render::GlyphImageSource {
public:
    TextLineGlyphBatch() { imageSource = this; }
    ~TextLineGlyphBatch() override { releaseImages(); }

    // A record over a copy of `rows` (top row first), which the batch keeps bottom-up.
    void addImage(render::GlyphBatchRecord record, const uint8_t* rows, int32_t rowBytes) {
        if (placed()) {
            releaseImages();
            m_images.clear();
        }
        auto image = std::make_unique<uint8_t[]>(size_t(record.width) * record.height);
        for (int32_t row = 0; row < record.height; ++row)
            std::memcpy(image.get() + size_t(record.height - 1 - row) * record.width,
                        rows + size_t(row) * rowBytes, record.width);
        record.pixels = image.get();
        record.image = image.get();
        record.rendered = 1;
        m_images.push_back(std::move(image));
        addGlyph(record, render::GlyphStyle{});
    }
    void renderImage(const render::GlyphBatch&, render::GlyphBatchRecord&) override {}
    void releaseImage(render::GlyphBatchRecord& record) override {
        record.pixels = nullptr;
        record.image = nullptr;
    }

private:
    std::vector<std::unique_ptr<uint8_t[]>> m_images;
};

// What a face keeps for the glyph engine: its identity, computed on first use. It is the
// face's client data, so it goes with the face.
struct TextLineFaceAdapter {
    uint32_t identity = 0;
};

void releaseTextLineFaceAdapter(void* data, void* /*argument*/) {
    delete static_cast<TextLineFaceAdapter*>(data);
}

// Under the text engine lock, which guards the faces.
uint32_t textLineFaceIdentity(const SfntFont* face) {
    if (face->clientDataRelease == &releaseTextLineFaceAdapter)
        return static_cast<const TextLineFaceAdapter*>(face->clientData)->identity;
    const uint32_t identity = textclassic::Maravex::faceIdentity(*face);
    if (!face->clientData && !face->clientDataRelease)
        if (auto* adapter = new (std::nothrow) TextLineFaceAdapter{identity})
            setFontClientData(const_cast<SfntFont*>(face), adapter, &releaseTextLineFaceAdapter);
    return identity;
}

// A glyph of the current run: its id and its position under the line's origin and
// rotation, layout units; the text device takes the records as they are.
using TextLineRunGlyph = textclassic::DeviceGlyphRecord;

// What a run's glyphs share: a glyph of another value of any of these starts a run.
struct TextLineRun {
    const SfntFont* face = nullptr;
    int32_t size = 0;
    LayoutGlyphStyle style;
    uint32_t glyphRotation = 0;
    uint32_t frameRotation = 0;

    bool continuedBy(const LayoutLineGlyph& glyph, uint32_t rotation) const {
        return glyph.face == face && glyph.size == size && glyph.style.colour == style.colour &&
               glyph.style.hinting == style.hinting && glyph.style.rendering == style.rendering &&
               glyph.rotation == glyphRotation && rotation == frameRotation;
    }
};

// The unit turn of a rotation code (x' = a·x + c·y, y' = b·x + d·y), y downwards, as the
// glyph matrices below turn glyphs.
struct TextLineTurn {
    int a, b, c, d;
};
constexpr TextLineTurn kTextLineTurns[4] = {{1, 0, 0, 1}, {0, -1, 1, 0}, {-1, 0, 0, -1}, {0, 1, -1, 0}};

// The 2x2 part of a glyph matrix (x' = a·x + c·y, y' = b·x + d·y) from outline units (y
// downwards) to twips, for a run's size, slant and rotation code.
struct TextLineGlyphMatrix {
    double a = 0, b = 0, c = 0, d = 0;

    static TextLineGlyphMatrix of(double sizeInPixels, bool slanted, uint32_t rotation) {
        const double s = pixelsToTwips(sizeInPixels) / kOutlineUnitsPerEm;
        const double o = slanted ? kSyntheticSlant * s : 0.0;
        switch (rotation & 3) {
            case 1:
                return {0, -s, s, o};
            case 2:
                return {-s, 0, o, -s};
            case 3:
                return {0, s, -s, -o};
            default:
                return {s, 0, -o, s};
        }
    }
};

// One build of a line's render cache: the line's glyphs enumerated run by run, each run
// a solid fill and the outlines of its glyphs (into `gpu`'s meshes for the GPU road).
class TextLineDrawing {
public:
    // Passes: the device glyphs through `device` (its matrix being the state's), the other
    // runs as outlines, or every run as outlines.
    enum Pass : uint8_t { kDevicePass = 0, kOutlinePass = 1, kAllAsOutlines = 2 };

    TextLineDrawing(TextLineDisplayObject& node, Quenvar::TextLineObject& line, const RenderClipState& state,
                    int forHitTest, TextLineGpuOutlines* gpu = nullptr, Pass pass = kAllAsOutlines,
                    DeviceTextContext* device = nullptr)
        : m_node(node),
          m_line(line),
          m_state(state),
          m_gpu(gpu),
          m_antialias(gpu ? gpu->antialiasScale() : node.getAntialiasScale()),
          m_list(node.paintList()),
          m_maskLayer(node.aux().clipDepth != 0),
          m_hitTest((forHitTest & 1) != 0),
          m_pass(pass),
          m_device(device) {
        const uint32_t glyphs = line.deviceGlyphCount() + line.outlineGlyphCount();
        if (glyphs > uint32_t(TextLineDisplayObject::kInlineGlyphs)) m_heapGlyphs.resize(glyphs);
        m_frames.frame.rotation = line.rotation();
        // Above what an earlier pass put into the render cache.
        for (const render::RColor* fill = node.colorList; fill; fill = fill->nextInShape)
            m_order = std::max(m_order, (fill->order & 0xFFFF) + 1);
    }
    TextLineDrawing(const TextLineDrawing&) = delete;
    TextLineDrawing& operator=(const TextLineDrawing&) = delete;
    ~TextLineDrawing() {
        for (auto& renderer : m_maravex) renderer.reset();
        for (auto& face : m_maravexFaces)
            if (face->instance) FontInstance::destroy(face->instance);
        releaseInstance();
        if (m_bitmap.buffer) processFontAllocator()->free(processFontAllocator(), m_bitmap.buffer);
    }

    void draw() {
        if (m_pass == kDevicePass) {
            drawDeviceRuns();
            return;
        }
        if (m_maskLayer) {
            m_clip = m_list->newClipColor(&m_node.colorList);
            if (m_clip) m_clip->order = m_order++;
        }
        {
            TextEngineLockScope lock;
            enumerateRuns();
            // The glyph engine's images load their outlines from the faces, which the
            // lock guards.
            if (m_maravexFill) m_maravex[0]->endText();
        }
        finishRasterGlyphs();
    }

private:
    // The line's glyphs, run by run, the last run flushed. Under the text engine lock.
    void enumerateRuns() {
        LayoutLineCallbacks callbacks;
        callbacks.client = this;
        callbacks.glyph = &TextLineDrawing::onGlyph;
        callbacks.pushTransform = &TextLineDrawing::onPush;
        callbacks.popTransform = &TextLineDrawing::onPop;
        m_line.enumerateLayoutLine(callbacks);
        flush();
    }

    void drawDeviceRuns() {
        if (!m_device) return;
        TextEngineLockScope lock;
        enumerateRuns();
        m_device->releaseFaceState();
    }

    // Whether this pass draws a run of the face.
    bool drawsRunOf(const SfntFont* face) const {
        if (m_pass == kAllAsOutlines) return true;
        return (m_pass == kDevicePass) == Quenvar::lineFaceIsDevice(face);
    }

    static int onGlyph(void* client, const LayoutLineGlyph& glyph) {
        static_cast<TextLineDrawing*>(client)->addGlyph(glyph);
        return 0;
    }
    static int onPush(void* client, int32_t x, int32_t y, uint32_t rotation) {
        auto* me = static_cast<TextLineDrawing*>(client);
        me->flush();
        me->m_frames.push(x, y, rotation);
        return 0;
    }
    static int onPop(void* client) {
        auto* me = static_cast<TextLineDrawing*>(client);
        me->flush();
        me->m_frames.pop();
        return 0;
    }

    TextLineRunGlyph* glyphBuffer() { return m_heapGlyphs.empty() ? m_inlineGlyphs : m_heapGlyphs.data(); }
    size_t glyphCapacity() const {
        return m_heapGlyphs.empty() ? size_t(TextLineDisplayObject::kInlineGlyphs) : m_heapGlyphs.size();
    }

    void addGlyph(const LayoutLineGlyph& glyph) {
        if (!m_open || !m_run.continuedBy(glyph, m_frames.frame.rotation)) {
            flush();
            m_run.face = glyph.face;
            m_run.size = glyph.size;
            m_run.style = glyph.style;
            m_run.glyphRotation = glyph.rotation;
            m_run.frameRotation = m_frames.frame.rotation;
            m_open = true;
            m_runDrawn = drawsRunOf(glyph.face);
        }
        if (!m_runDrawn || m_count >= glyphCapacity()) return;
        TextLineRunGlyph& record = glyphBuffer()[m_count++];
        record.x = glyph.x;
        record.y = glyph.y;
        m_frames.place(record.x, record.y);
        record.glyph = glyph.glyph;
    }

    void flush() {
        if (m_open && m_count > 0) drawRun();
        m_open = false;
        m_count = 0;
    }

    // The font engine's instance for the run's face, kept while runs keep the face.
    FontInstance* instanceFor(const SfntFont* face) {
        if (face == m_instanceFace) return m_instance;
        releaseInstance();
        m_instanceFace = face;
        FontStatus status = 0;
        m_instance = FontInstance::create(processFontAllocator(), &status, const_cast<SfntFont*>(face),
                                          processFontAllocator(), 1, 0);
        if (m_instance) m_instance->setOutlineFormat(&status, 1);
        return m_instance;
    }
    void releaseInstance() {
        if (m_instance) FontInstance::destroy(m_instance);
        m_instance = nullptr;
        m_instanceFace = nullptr;
    }

    render::RColor* runFill() {
        if (m_maskLayer) return m_clip;
        const uint32_t argb = m_run.style.colour;
        return m_node.addColorForARGB(argb, &m_state, m_order);
    }

    // Whether the run may be drawn anti-aliased: drawn (not hit-tested) into a rasterizer
    // without a mask over it (or onto the GPU, not as a clip), and anti-aliased ("cff"
    // rendering).
    bool drawsAntiAliasedGlyphs() const {
        if (m_hitTest || m_maskLayer || m_run.style.rendering == 1) return false;
        if (m_gpu ? m_gpu->clipOnly() : !m_node.getRasterContext()) return false;
        for (const SObject* at = &m_node; at; at = at->parent)
            if (at->getMaskLink()) return false;
        return true;
    }

    // Whether the anti-aliased roads fit the run to whole pixels: for "horizontalStem"
    // hinting, and always on the GPU road.
    bool hintsRun() const { return m_run.style.hinting == 1 || m_gpu; }

    // The raster-glyph road: an anti-aliased run of a line without render settings, at
    // most 100 pixels on the device.
    bool drawsRasterGlyphs() const {
        if (m_line.useRenderSettings() || !drawsAntiAliasedGlyphs()) return false;
        // In single precision, as the matrix's own components are kept.
        const Zunder::MATRIX& m = m_state.matrix;
        const float most = float(
            std::max({std::fabs(m.getA()), std::fabs(m.getB()), std::fabs(m.getC()), std::fabs(m.getD())}));
        const float antialias = float(m_antialias);
        return most * float(kTwipsPerPixel) / antialias * float(m_run.size / kLayoutUnitsPerPixel) <=
               kMostRasterGlyphPixels;
    }

    // The device's run: one call for the run's glyphs.
    void drawDeviceRun() {
        textclassic::DeviceGlyphRun run;
        run.font = m_run.face;
        run.size = m_run.size;
        run.colour = m_run.style.colour;
        run.rotation = m_run.glyphRotation;
        textclassic::CTTextDevice::drawGlyphRun(*m_device, m_device->aaScale(), m_state.matrix,
                                                m_state.colorTransform, run, m_run.frameRotation, m_count,
                                                glyphBuffer());
    }

    void drawRun() {
        if (!m_run.face) return;
        if (m_pass == kDevicePass) {
            drawDeviceRun();
            return;
        }
        FontInstance* instance = instanceFor(m_run.face);
        if (!instance) return;
        if (drawsRasterGlyphs()) {
            drawRasterGlyphs(*instance);
            return;
        }
        if (drawMaravexGlyphs()) return;
        render::RColor* fill = runFill();
        if (!fill) return;
        const uint32_t rotation = composeRotation(m_run.glyphRotation, m_run.frameRotation);
        const TextLineGlyphMatrix glyphMatrix = TextLineGlyphMatrix::of(
            m_run.size / kLayoutUnitsPerPixel, m_run.face->syntheticItalic != 0, rotation);
        const TextLineRunGlyph* glyphs = glyphBuffer();
        if (m_gpu) {
            m_gpu->beginRun(m_run.style.colour);
            for (size_t i = 0; i < m_count; ++i)
                addGlyphOutline(*instance, *m_gpu, glyphs[i], glyphMatrix, m_gpu->toMesh());
            m_gpu->endRun();
            return;
        }
        EdgeCollector collector(m_node.player, m_list, &m_node.edgeCache);
        collector.fill0 = fill;
        collector.edgeKind = render::REdge::kNonZeroWinding;
        collector.order = fill->order;
        for (size_t i = 0; i < m_count; ++i)
            addGlyphOutline(*instance, collector, glyphs[i], glyphMatrix, m_state.matrix);
    }

    // The line's glyph fill: a grey glyph batch carried by the edges of the line's ink
    // box, aligned outwards to multiples of 4 twips. Made by the first raster run.
    TextLineGlyphBatch* rasterBatch() {
        if (m_batch) return m_batch;
        const int32_t* ink = m_line.inkBounds();
        if (ink[0] == Quenvar::TextLineObject::kNoInk) return nullptr;
        auto* batch = new (std::nothrow) TextLineGlyphBatch();
        auto* fill = batch ? new (std::nothrow) render::RColor() : nullptr;
        if (!fill) {
            delete batch;
            return nullptr;
        }
        fill->order = m_order++ & 0xFFFF;
        fill->setGlyphBatch(batch, false);
        fill->nextInShape = m_node.colorList;
        m_node.colorList = fill;
        const Zunder::SRECT box{ink[0] & ~3, (ink[1] + 3) & ~3, ink[2] & ~3, (ink[3] + 3) & ~3};
        addRectEdges(m_node.player, m_list, &m_node.edgeCache, box, m_state.matrix, fill);
        m_batchFill = fill;
        m_batch = batch;
        return batch;
    }

    // The run's ARGB colour through the colour transform being drawn with.
    uint32_t transformedRunColour() const {
        render::RGBI lanes = render::RGBI::fromWord(m_run.style.colour);
        if (m_state.colorTransform.flags != 0) render::applyToRGBI(m_state.colorTransform, &lanes, 1);
        return lanes.toWord();
    }

    // Each glyph rendered as an 8-bit coverage image at its pen on the device, the pen
    // quantised to quarter pixels (y to whole pixels for hinted runs), and handed to the
    // line's glyph batch.
    void drawRasterGlyphs(FontInstance& instance) {
        TextLineGlyphBatch* batch = rasterBatch();
        if (!batch) return;
        const uint32_t rotation = composeRotation(m_run.glyphRotation, m_run.frameRotation);
        const TextLineGlyphMatrix g = TextLineGlyphMatrix::of(m_run.size / kLayoutUnitsPerPixel,
                                                              m_run.face->syntheticItalic != 0, rotation);
        const Zunder::MATRIX& m = m_state.matrix;
        const double antialias = m_antialias;
        const double ma = m.getA() / antialias, mb = m.getB() / antialias, mc = m.getC() / antialias,
                     md = m.getD() / antialias;
        // Em units (y upwards) to device pixels (y downwards): the glyph matrix on 1024
        // units to the em, then the render matrix.
        const double ga = g.a * kOutlineUnitsPerEm, gb = g.b * kOutlineUnitsPerEm;
        const double gc = -g.c * kOutlineUnitsPerEm, gd = -g.d * kOutlineUnitsPerEm;
        GlyphRequest request;
        request.a = int32_t(std::lrint((ma * ga + mc * gb) * kFixedOne));
        request.b = int32_t(std::lrint((mb * ga + md * gb) * kFixedOne));
        request.c = int32_t(std::lrint((ma * gc + mc * gd) * kFixedOne));
        request.d = int32_t(std::lrint((mb * gc + md * gd) * kFixedOne));
        const bool hinted = hintsRun();
        const uint32_t colour = transformedRunColour();
        const uint8_t luminance = render::colourLuminanceClass(colour);
        const TextLineRunGlyph* glyphs = glyphBuffer();
        for (size_t i = 0; i < m_count; ++i) {
            const double lx = glyphs[i].x * kTwipsPerLayoutUnit, ly = glyphs[i].y * kTwipsPerLayoutUnit;
            const double penX = (m.getA() * lx + m.getC() * ly + m.tx) / antialias;
            const double penY = (m.getB() * lx + m.getD() * ly + m.ty) / antialias;
            int64_t x = std::llrint(penX * kFixedOne), y = std::llrint(penY * kFixedOne);
            x = (x + 8192) & ~int64_t(0x3FFF);
            y = hinted ? (y + 32767) & ~int64_t(0xFFFF) : (y + 8191) & ~int64_t(0x3FFF);
            request.tx = int32_t(x & 0xFFFF);
            request.ty = int32_t(y & 0xFFFF);
            FontStatus status = 0;
            instance.renderGlyph(&status, glyphs[i].glyph, request, m_bitmap);
            if (status != 0 || m_bitmap.width <= 0 || m_bitmap.height <= 0) continue;
            render::GlyphBatchRecord record;
            record.x = int32_t(x >> 16) + m_bitmap.left;
            record.topRow = int32_t(y >> 16) + m_bitmap.top;
            record.bottomRow = record.topRow + m_bitmap.height;
            record.y = int32_t(y >> 16);
            record.width = uint16_t(m_bitmap.width);
            record.height = uint16_t(m_bitmap.height);
            record.colour = colour;
            record.luminanceClass = luminance;
            batch->addImage(record, m_bitmap.buffer, m_bitmap.rowBytes);
        }
    }

    // The glyph engine's renderer of the line's glyphs turned by a rotation code: the
    // render matrix after the turn, so that the engine turns the glyphs. Made by the
    // first run that asks; null without an engine.
    textclassic::SMaravexRenderer* maravexRenderer(uint32_t rotation) {
        std::unique_ptr<textclassic::SMaravexRenderer>& made = m_maravex[rotation & 3];
        if (made) return made.get();
        if (!m_maravexEngine && !m_maravexTried) {
            m_maravexTried = true;
            m_maravexEngine = m_node.player->getMaravex();
        }
        if (!m_maravexEngine) return nullptr;
        const TextLineTurn& turn = kTextLineTurns[rotation & 3];
        const Zunder::MATRIX& m = m_state.matrix;
        Zunder::MATRIX turned = m;
        turned.setA(m.getA() * turn.a + m.getC() * turn.b);
        turned.setB(m.getB() * turn.a + m.getD() * turn.b);
        turned.setC(m.getA() * turn.c + m.getC() * turn.d);
        turned.setD(m.getB() * turn.c + m.getD() * turn.d);
        made = std::make_unique<textclassic::SMaravexRenderer>(m_maravexEngine, &m_node, nullptr, turned);
        return made.get();
    }

    // The line's glyph fill, put over its bounds by the first run the engine draws
    // (through the unturned renderer, which prepares it); turned renderers draw into it.
    bool beginMaravexText(textclassic::SMaravexRenderer& renderer) {
        if (!m_maravexFill) {
            textclassic::SMaravexRenderer* unturned = maravexRenderer(0);
            m_maravexFill = unturned ? unturned->beginText(false, false, nullptr) : nullptr;
            if (!m_maravexFill) return false;
            m_order = std::max(m_order, m_maravexFill->order + 1);
        }
        return &renderer == m_maravex[0].get() || renderer.beginText(false, true, nullptr) != nullptr;
    }

    textclassic::MaravexFace* maravexFace(const SfntFont* face) {
        for (auto& known : m_maravexFaces)
            if (known->font == face) return known->instance ? known.get() : nullptr;
        auto made = std::make_unique<textclassic::MaravexFace>();
        made->font = face;
        made->instance = createOutlineInstance(const_cast<SfntFont*>(face));
        made->identity = textLineFaceIdentity(face);
        m_maravexFaces.push_back(std::move(made));
        return m_maravexFaces.back()->instance ? m_maravexFaces.back().get() : nullptr;
    }

    // The glyph-engine road: an anti-aliased run of a line with render settings whose
    // size in twips times the engine's scale is at most 2000, each glyph drawn from its
    // face's outline hinted at its pixel size (whole-pixel fitting for "horizontalStem"
    // hinting) and turned as the run's rotation turns it. False when the run takes
    // another road.
    bool drawMaravexGlyphs() {
        // On the GPU road the engine's images are drawn from the glyph fill's atlas.
        if (!m_line.useRenderSettings() || !drawsAntiAliasedGlyphs()) return false;
        const uint32_t rotation = composeRotation(m_run.glyphRotation, m_run.frameRotation) & 3;
        const double twips = m_run.size * kTwipsPerLayoutUnit;
        textclassic::SMaravexRenderer* renderer = maravexRenderer(rotation);
        if (!renderer || !(float(twips) * renderer->yScale <= kMostMaravexGlyphSize)) return false;
        textclassic::MaravexFace* face = maravexFace(m_run.face);
        if (!face || !beginMaravexText(*renderer)) return false;
        renderer->setGridFit(hintsRun() ? 1 : 0);
        const uint32_t colour = transformedRunColour();
        const int32_t height = int32_t(std::lrint(twips));
        const TextLineRunGlyph* glyphs = glyphBuffer();
        // The pen in the turned renderer's space: the turn undone (its transpose).
        const TextLineTurn& turn = kTextLineTurns[rotation];
        for (size_t i = 0; i < m_count; ++i) {
            const double x = glyphs[i].x * kTwipsPerLayoutUnit, y = glyphs[i].y * kTwipsPerLayoutUnit;
            renderer->drawFaceGlyph(*face, glyphs[i].glyph, colour, height, float(turn.a * x + turn.b * y),
                                    float(turn.c * x + turn.d * y));
        }
        return true;
    }

    // After the last run: prepares the glyph fill for the rasterizer.
    void finishRasterGlyphs() {
        if (!m_batchFill) return;
        if (render::RasterContext* rasterizer = m_node.getRasterContext())
            m_batchFill->buildCache(rasterizer);
        m_batchFill = nullptr;
    }

    // The glyph's outline through its matrix, moved to its position in whole twips and
    // mapped by `m` (the render matrix to the device); each contour is closed.
    template <typename Collector>
    void addGlyphOutline(FontInstance& instance, Collector& collector, const TextLineRunGlyph& glyph,
                         const TextLineGlyphMatrix& g, const Zunder::MATRIX& m) {
        GlyphRequest request;
        request.a = request.d = kOutlineUnitsPerEm << 16;
        Outline outline;
        FontStatus status = 0;
        instance.getOutline(&status, glyph.glyph, request, outline);
        if (status == 0) {
            const double px = double(int32_t(glyph.x * kTwipsPerLayoutUnit + 0.5));
            const double py = double(int32_t(glyph.y * kTwipsPerLayoutUnit + 0.5));
            const double ma = m.getA(), mb = m.getB(), mc = m.getC(), md = m.getD();
            // An outline point (16.16, y upwards) on the device.
            auto device = [&](int32_t fx, int32_t fy) {
                const double ux = fx / 65536.0, uy = -fy / 65536.0;
                const double lx = g.a * ux + g.c * uy + px, ly = g.b * ux + g.d * uy + py;
                return Zunder::SPOINT{int32_t(std::lrint(ma * lx + mc * ly + m.tx)),
                                      int32_t(std::lrint(mb * lx + md * ly + m.ty))};
            };
            addOutlineEdges(outline, collector, device);
        }
        if (outline.buffer) processFontAllocator()->free(processFontAllocator(), outline.buffer);
    }

    template <typename Collector, typename Device>
    static void addOutlineEdges(const Outline& outline, Collector& collector, Device&& device) {
        const uint32_t* word = outline.buffer;
        const uint32_t* end = outline.buffer + outline.wordCount;
        Zunder::SPOINT start{}, pen{};
        bool open = false;
        auto line = [&](Zunder::SPOINT to) {
            if (to.x == pen.x && to.y == pen.y) return;
            Zunder::CURVE piece;
            piece.setLine(pen, to);
            collector.addCurve(piece);
            pen = to;
        };
        auto close = [&] {
            if (open) line(start);
            open = false;
        };
        while (word && word < end) {
            const uint32_t type = *word;
            const int points = type == kPathQuad ? 2 : type == kPathCubic ? 3 : 1;
            if (end - word < 1 + 2 * points) break;
            Zunder::SPOINT p[3];
            for (int i = 0; i < points; ++i)
                p[i] = device(int32_t(word[1 + 2 * i]), int32_t(word[2 + 2 * i]));
            word += 1 + 2 * points;
            switch (type) {
                case kPathMove:
                    close();
                    start = pen = p[0];
                    open = true;
                    break;
                case kPathLine:
                    line(p[0]);
                    break;
                case kPathQuad: {
                    Zunder::CURVE piece;
                    piece.set(pen, p[0], p[1]);
                    collector.addCurve(piece);
                    pen = p[1];
                    break;
                }
                case kPathCubic: {
                    const Zunder::SPOINT from = pen;
                    for (int k = 1; k <= kCubicPieces; ++k) {
                        const double t = double(k) / kCubicPieces, u = 1 - t;
                        const double x = u * u * u * from.x + 3 * u * u * t * p[0].x +
                                         3 * u * t * t * p[1].x + t * t * t * p[2].x;
                        const double y = u * u * u * from.y + 3 * u * u * t * p[0].y +
                                         3 * u * t * t * p[1].y + t * t * t * p[2].y;
                        line(k == kCubicPieces
                                 ? p[2]
                                 : Zunder::SPOINT{int32_t(std::lrint(x)), int32_t(std::lrint(y))});
                    }
                    break;
                }
                default:
                    return;
            }
        }
        close();
    }

    TextLineDisplayObject& m_node;
    Quenvar::TextLineObject& m_line;
    const RenderClipState& m_state;
    TextLineGpuOutlines* const m_gpu;
    const int32_t m_antialias;
    DisplayList* m_list;
    const bool m_maskLayer;
    const bool m_hitTest;
    render::RColor* m_clip = nullptr;
    TextLineGlyphBatch* m_batch = nullptr;
    render::RColor* m_batchFill = nullptr;
    GlyphBitmap m_bitmap;
    uint32_t m_order = 0;
    Quenvar::LineFrameStack m_frames;
    const Pass m_pass;
    DeviceTextContext* const m_device;
    TextLineRun m_run;
    bool m_open = false;
    bool m_runDrawn = false;
    TextLineRunGlyph m_inlineGlyphs[TextLineDisplayObject::kInlineGlyphs];
    std::vector<TextLineRunGlyph> m_heapGlyphs;  // sized for the whole line when it has more
    size_t m_count = 0;
    const SfntFont* m_instanceFace = nullptr;
    FontInstance* m_instance = nullptr;
    std::unique_ptr<textclassic::SMaravexRenderer> m_maravex[4];  // by rotation code
    textclassic::MaravexEngine* m_maravexEngine = nullptr;
    bool m_maravexTried = false;
    render::RColor* m_maravexFill = nullptr;
    std::vector<std::unique_ptr<textclassic::MaravexFace>> m_maravexFaces;
};

}  // namespace

// The device surface's entry in the player's bitmap cache: its bytes are the surface's,
// and a purge (never while the display list renders) lets the surface go.
class TextLineSurfaceCacheItem final : public render::BitmapCacheItem {
public:
    static constexpr uint32_t kCategory = 13;

    explicit TextLineSurfaceCacheItem(TextLineDisplayObject& node)
        : BitmapCacheItem(&node.player->bitmapCache, kCategory), m_node(node) {}
    ~TextLineSurfaceCacheItem() override { removeFromCache(); }

    uint32_t getSize() const override {
        return uint32_t(std::min<uint64_t>(m_node.deviceSurfaceBytes(), UINT32_MAX));
    }
    bool canPurge() const override { return !m_node.player->displayList.rendering; }
    // Destroys this entry with the surface: nothing may follow.
    void purge() override { m_node.releaseDeviceSurface(); }
    // The next update paints the surface again.
    void rebuild() override {}

private:
    TextLineDisplayObject& m_node;
};

void TextLineDisplayObject::touchSurfaceEntry() {
    player->bitmapCache.touch(m_surfaceEntry.get());
}

Zunder::SRECT textLineSurfaceRect(const Zunder::SRECT& deviceBounds, int32_t scale,
                                  const Zunder::SRECT& visible) {
    Zunder::SRECT rect;
    rect.setEmpty();
    if (deviceBounds.isEmpty() || deviceBounds.xmin >= deviceBounds.xmax ||
        deviceBounds.ymin >= deviceBounds.ymax || visible.isEmpty())
        return rect;
    const int32_t s = std::max(scale, 1);
    auto floorDiv = [s](int64_t value) { return value >= 0 ? value / s : -((-value + s - 1) / s); };
    const int64_t x0 = std::max<int64_t>(floorDiv(deviceBounds.xmin) - 1, visible.xmin);
    const int64_t y0 = std::max<int64_t>(floorDiv(deviceBounds.ymin) - 1, visible.ymin);
    const int64_t x1 = std::min<int64_t>(-floorDiv(-int64_t(deviceBounds.xmax)) + 1, visible.xmax);
    const int64_t y1 = std::min<int64_t>(-floorDiv(-int64_t(deviceBounds.ymax)) + 1, visible.ymax);
    if (x0 >= x1 || y0 >= y1) return rect;
    return Zunder::SRECT{int32_t(x0), int32_t(x1), int32_t(y0), int32_t(y1)};
}

DevicePassRoad chooseDevicePassRoad(const DevicePassConditions& c) {
    if (c.gpu) return DevicePassRoad::kSurface;
    if (c.canvasKind0 || c.clipFailsTest || c.pendingClipMasks) return DevicePassRoad::kSurface;
    if (!c.hasTarget) return DevicePassRoad::kNothing;
    return c.targetDrawsDirectly ? DevicePassRoad::kDirect : DevicePassRoad::kSurface;
}

namespace {

// Whether the node or an enclosing object is clipped by a mask partner, whose clip the
// rasterizer holds pending while the node is drawn.
bool hasPendingClipMask(const SObject& node) {
    for (const SObject* at = &node; at; at = at->parent)
        if (at->getMaskLink()) return true;
    return false;
}

}  // namespace

TextLineDisplayObject::TextLineDisplayObject(CorePlayer* owner) : SObject(owner) {
    m_surfaceRect.setEmpty();
}

// The render cache goes first, since its composite fill reads the surface's bitmap (the
// player's teardown frees it while the player lives; a node it did not reach frees it
// here); then the surface (unlocked), what presents it, and the node. The player may be
// gone: its bitmap cache then left the entry unlinked.
TextLineDisplayObject::~TextLineDisplayObject() {
    if (!destroyed) freeEdges();
    delete m_gpuOutlines;
    m_gpuOutlines = nullptr;
    dropDeviceSurface();
    m_surfaceBitmap.reset();
}

TextLineDisplayObject* TextLineDisplayObject::create(CorePlayer* owner) {
    return new (owner->heap()) TextLineDisplayObject(owner);
}

// Guarded: a size that no longer matches its shadow stops the process.
uint64_t TextLineDisplayObject::deviceSurfaceBytes() const {
    if (!m_deviceSurface) return 0;
    return uint64_t(m_deviceSurface->width.get()) * uint64_t(m_deviceSurface->height.get()) * 4;
}

uint64_t TextLineDisplayObject::memorySize() const {
    uint64_t size = sizeof(*this);
    size += deviceSurfaceBytes();
    if (m_surfaceBitmap) size += sizeof(render::SBitmapCore);
    if (m_surfaceEntry) size += sizeof(TextLineSurfaceCacheItem);
    return size;
}

void TextLineDisplayObject::releaseDeviceSurface() {
    if (!m_deviceSurface) return;
    // What was composited from the surface presents its pixels: it is built again.
    freeCache();
    m_gpuBuilt = false;
    setDirty();
    dropDeviceSurface();
}

// The entry leaves the cache first, while its surface still tells its size (a purge runs
// inside the entry, which touches nothing once it is gone).
void TextLineDisplayObject::dropDeviceSurface() {
    m_surfaceEntry.reset();
    if (m_surfaceBitmap) m_surfaceBitmap->attachCanvas(nullptr, 0, 0);
    if (m_deviceSurface && m_surfaceLocked) m_deviceSurface->unlock(render::Canvas::kUnchanged);
    m_surfaceLocked = false;
    m_deviceSurface.reset();
    m_surfaceRect.setEmpty();
}

void TextLineDisplayObject::update(render::RasterContext* rasterizer, RenderClipState& state,
                                   uintptr_t clipColour, uint32_t passFlags) {
    struct Clip {
        uintptr_t& slot;
        ~Clip() { slot = 0; }
    } clip{m_updateClip};
    m_updateClip = clipColour;
    SObject::update(rasterizer, state, clipColour, passFlags);
}

// The line's box where it is drawn: through the state's matrix rather than as its device
// bounds, since a filter's layer or a cached surface moves the matrix.
Zunder::SRECT TextLineDisplayObject::boundsThrough(const Zunder::MATRIX& matrix) {
    Zunder::MATRIX through = matrix;
    Zunder::SRECT bounds;
    calcTransformedBounds(through, bounds);
    return bounds;
}

bool TextLineDisplayObject::takesDevicePass(const Quenvar::TextLineObject& shown, bool hitTest,
                                            bool clipOnly) const {
    return shown.deviceGlyphCount() != 0 && !shown.deviceTextAsOutlines() && !hitTest && !clipOnly &&
           aux().clipDepth == 0 && !(flags & kIsMask);
}

void TextLineDisplayObject::drawDevicePass(const RenderClipState& state, Quenvar::TextLineObject& shown) {
    render::RasterContext* rasterizer = getRasterContext();
    DevicePassConditions conditions;
    conditions.hasTarget = rasterizer != nullptr;
    conditions.canvasKind0 =
        rasterizer && rasterizer->canvas && rasterizer->canvas->kind.get() == render::Canvas::kRGB555;
    conditions.clipFailsTest = m_updateClip != 0;
    conditions.pendingClipMasks = hasPendingClipMask(*this);
    conditions.targetDrawsDirectly = rasterizer && rasterizer->canvas;
    m_lastDevicePassRoad = chooseDevicePassRoad(conditions);
    if (!rasterizer) return;
    switch (m_lastDevicePassRoad) {
        case DevicePassRoad::kDirect:
            drawDeviceDirect(state, shown, *rasterizer);
            break;
        case DevicePassRoad::kSurface:
            // A surface that cannot be painted (a bitmap drawing of the line runs, or no
            // memory) leaves the glyphs to the direct road, which the same clips cut.
            if (!drawDeviceSurfaceSoftware(state, shown, *rasterizer))
                drawDeviceDirect(state, shown, *rasterizer);
            break;
        case DevicePassRoad::kNothing:
            break;
    }
}

// The device's glyph outlines join the render cache, culled to the line's visible part:
// its device bounds inside the target.
void TextLineDisplayObject::drawDeviceDirect(const RenderClipState& state, Quenvar::TextLineObject& shown,
                                             render::RasterContext& rasterizer) {
    const int32_t scale = std::max(rasterizer.aaScale, 1);
    Zunder::SRECT target = rasterizer.targetRect;
    if (target.isEmpty())
        target = Zunder::SRECT{INT32_MIN / 64, INT32_MAX / 64, INT32_MIN / 64, INT32_MAX / 64};
    const Zunder::SRECT visible = textLineSurfaceRect(boundsThrough(state.matrix), scale, target);
    if (visible.isEmpty()) return;
    DisplayList* list = paintList();
    DeviceTextContext context(player, list, &rasterizer, &edgeCache, &colorList, 0, scale);
    // The context's y runs up from its bottom, here the target's top edge.
    context.clipToRect(visible.xmin, -visible.ymax, visible.xmax - visible.xmin, visible.ymax - visible.ymin);
    TextLineDrawing(*this, shown, state, 0, nullptr, TextLineDrawing::kDevicePass, &context).draw();
}

bool TextLineDisplayObject::paintDeviceSurface(const RenderClipState& state, Quenvar::TextLineObject& shown,
                                               const Zunder::SRECT& rect, int32_t scale) {
    const int32_t width = rect.xmax - rect.xmin, height = rect.ymax - rect.ymin;
    if (m_deviceSurface && (m_deviceSurface->width.get() != width || m_deviceSurface->height.get() != height))
        dropDeviceSurface();
    if (!m_deviceSurface) {
        View* view = player->getWindowView();
        std::unique_ptr<render::Canvas> made =
            view ? view->createBitmapSurface(width, height, render::Canvas::kAlpha32,
                                             render::Canvas::kMemoryBacked)
                 : nullptr;
        // Without a platform surface, one of memory.
        if (!made)
            made = std::make_unique<render::HeapCanvas>(nullptr, width, height, render::Canvas::kAlpha32);
        if (!made->hasPixels()) return false;
        m_deviceSurface = std::move(made);
        m_surfaceEntry = std::make_unique<TextLineSurfaceCacheItem>(*this);
        player->bitmapCache.add(m_surfaceEntry.get());
    }
    if (!m_deviceSurface->hasPixels()) {
        dropDeviceSurface();
        return false;
    }
    player->bitmapCache.touch(m_surfaceEntry.get());
    if (!m_surfaceLocked) {
        if (!m_deviceSurface->lock(nullptr, 0)) return false;
        m_surfaceLocked = true;
    }
    m_surfaceRect = rect;
    m_deviceSurface->clearRect(nullptr);
    // The line's matrix moved to the surface's corner.
    RenderClipState placed;
    placed.matrix = state.matrix;
    placed.matrix.tx -= scale * rect.xmin;
    placed.matrix.ty -= scale * rect.ymin;
    placed.colorTransform = state.colorTransform;
    DisplayList* list = paintList();
    render::REdge* edges = nullptr;
    render::RColor* colours = nullptr;
    const bool painted = player->displayList.bitmapDrawing().paintWith(
        *m_deviceSurface, scale, [&](render::RasterContext& rasterizer) {
            DeviceTextContext context(player, list, &rasterizer, &edges, &colours, height, scale);
            context.clipToRect(0, 0, width, height);
            TextLineDrawing(*this, shown, placed, 0, nullptr, TextLineDrawing::kDevicePass, &context).draw();
            if (edges || colours) rasterizer.addShape(edges, colours, 0, nullptr);
        });
    player->edgeAllocator.freeChain(edges);
    while (render::RColor* colour = colours) {
        colours = colour->nextInShape;
        delete colour;
    }
    if (!painted) return false;
    if (!m_surfaceBitmap) m_surfaceBitmap = std::make_unique<render::SBitmapCore>();
    m_surfaceBitmap->attachCanvas(m_deviceSurface.get(), width, height);
    m_surfaceBitmap->transparent = 1;
    return true;
}

// Composited as a clipped bitmap fill of one bitmap pixel to 20 twips over the surface's
// rectangle, added with the node's render cache (and so with its clips and layers).
bool TextLineDisplayObject::drawDeviceSurfaceSoftware(const RenderClipState& state,
                                                      Quenvar::TextLineObject& shown,
                                                      render::RasterContext& rasterizer) {
    const int32_t scale = std::max(rasterizer.aaScale, 1);
    const Zunder::SRECT rect = textLineSurfaceRect(boundsThrough(state.matrix), scale, rasterizer.targetRect);
    if (rect.isEmpty()) return true;
    if (!paintDeviceSurface(state, shown, rect, scale)) return false;
    Zunder::MATRIX toDevice;
    toDevice.setFloatScale(float(scale) / float(kTwipsPerPixel), float(scale) / float(kTwipsPerPixel));
    toDevice.tx = rect.xmin * scale;
    toDevice.ty = rect.ymin * scale;
    const Zunder::ColorTransform untinted;
    const BitmapRectangle composite{m_surfaceBitmap.get(),
                                    Zunder::SRECT{0, wholePixelsToTwips(rect.xmax - rect.xmin), 0,
                                                  wholePixelsToTwips(rect.ymax - rect.ymin)},
                                    toDevice,
                                    &untinted,
                                    false,
                                    false};
    DisplayList* list = paintList();
    addBitmapRectangle(player, list, &rasterizer, composite, true, &colorList, &edgeCache);
    return true;
}

Quenvar::TextLineObject* TextLineDisplayObject::line() const {
    return dynamic_cast<Quenvar::TextLineObject*>(getScriptObject());
}

void TextLineDisplayObject::getBounds(uint32_t /*flag*/, Zunder::SRECT& out) {
    Quenvar::TextLineObject* shown = line();
    const int32_t* ink = shown ? shown->inkBounds() : nullptr;
    if (!ink || ink[0] == Quenvar::TextLineObject::kNoInk) {
        out.setEmpty();
        return;
    }
    out = {ink[0], ink[1], ink[2], ink[3]};
}

void TextLineDisplayObject::calcTransformedBounds(Zunder::MATRIX& m, Zunder::SRECT& out) {
    Zunder::SRECT local;
    getBounds(0, local);
    if (local.isEmpty()) {
        out.setEmpty();
        return;
    }
    m.transformRect(local, out);
}

void TextLineDisplayObject::draw(const RenderClipState& state, int forHitTest, int /*allowTextLine*/) {
    if (m_gpuBuilt) {
        freeCache();
        m_gpuBuilt = false;
    }
    freeGlyphImageCacheForHitTest(forHitTest);
    if (keepsRenderCache(forHitTest)) return;
    Quenvar::TextLineObject* shown = line();
    if (!shown || !shown->layoutLine() || player->isAborted()) return;
    const bool devicePass = takesDevicePass(*shown, (forHitTest & 1) != 0, false);
    if (devicePass) drawDevicePass(state, *shown);
    if (shown->outlineGlyphCount() != 0 || !devicePass)
        TextLineDrawing(*this, *shown, state, forHitTest, nullptr,
                        devicePass ? TextLineDrawing::kOutlinePass : TextLineDrawing::kAllAsOutlines)
            .draw();
}

void TextLineDisplayObject::buildForGPU(const RenderClipState& state, TextLineGpuOutlines& outlines) {
    Quenvar::TextLineObject* shown = line();
    if (!shown || !shown->layoutLine() || player->isAborted()) return;
    const bool devicePass = takesDevicePass(*shown, false, outlines.clipOnly());
    if (shown->outlineGlyphCount() != 0 || !devicePass)
        TextLineDrawing(*this, *shown, state, 0, &outlines,
                        devicePass ? TextLineDrawing::kOutlinePass : TextLineDrawing::kAllAsOutlines)
            .draw();
}

}  // namespace coreplayer
