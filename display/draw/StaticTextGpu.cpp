// Static text on the GPU road: the text records read as the software road reads them,
// each glyph's outline tessellated once into a mesh kept among its font character's GPU
// cache entries (keyed by the glyph index), and drawn through the glyph's matrix with
// the record's colour as the fill. A selected glyph's highlight is a rectangle of the
// selection colour below it. Text the glyph engine draws on the software road (advanced
// text) is drawn by it here too: its glyphs go into the engine's glyph fill over the
// object, whose images are drawn from an atlas once the text is walked; the object
// keeps nothing of it afterwards.

#include <algorithm>
#include <memory>

#include "display/draw/StaticTextDraw.h"
#include "display/draw/StaticTextWalk.h"
#include "display/list/DisplayList.h"
#include "display/list/RasterTarget.h"
#include "display/node/SObject.h"
#include "display/node/SObjectAuxiliaryData.h"
#include "display/node/StaticTextRecords.h"
#include "display/node/StaticTextSelection.h"
#include "display/swf/SCharacter.h"
#include "display/swf/SParser.h"
#include "display/swf/ScriptPlayer.h"
#include "display/swf/ShapeRecordReader.h"
#include "player/core/CorePlayer.h"
#include "render/gpu/draw/GLDrawContext.h"
#include "render/gpu/draw/MeshCache.h"
#include "render/gpu/tess/FillStyle.h"
#include "render/gpu/tess/ShapeMesh.h"
#include "render/soft/fills/GlyphBatch.h"
#include "render/soft/fills/RColor.h"
#include "text/classic/maravex/SMaravexRenderer.h"

namespace coreplayer {

namespace {

// The glyph's outline as a one-mesh group: its records read in glyph mode (one fill,
// no lines, every fill under the even-odd rule, as the software glyph fill takes them);
// null when the outline cannot be read or tessellated.
std::unique_ptr<render::ShapeMeshGroup> gpuBuildGlyph(render::GLDrawContext& gpu, const SCharacter& font,
                                                      int64_t offset) {
    const SParser& source = font.movie->parser;
    SParser parser;
    const int64_t end = std::min<int64_t>(int64_t(font.dataPos) + font.dataLength, source.bufferLength());
    parser.attachShared(source, int32_t(font.dataPos + offset), int32_t(end));
    render::ShapeReaderState reader;
    render::ShapePathBuilder& builder = gpu.pathBuilder;
    builder.setSingleFillMode(true);
    builder.setFillRuleOverride(true, true);
    std::unique_ptr<render::ShapeMesh> mesh = render::readShapeRecordsPlain(reader, builder, parser, false);
    builder.setSingleFillMode(false);
    builder.setFillRuleOverride(false, true);
    if (!mesh || !mesh->isUsable()) return nullptr;
    mesh->setFillStyle(1, std::make_unique<render::SolidFillStyle>());
    auto group = std::make_unique<render::ShapeMeshGroup>();
    group->append(std::move(mesh));
    return group;
}

class GpuStaticText {
public:
    GpuStaticText(render::GLDrawContext& gpu, SObject& object, const render::DrawState& state)
        : m_gpu(gpu), m_object(object), m_state(state) {}

    bool draw();

private:
    // The state a glyph at (x, y) of text space is drawn with.
    render::DrawState glyphStateAt(int32_t x, int32_t y);
    bool drawGlyph(uint32_t index, int32_t x, int32_t y);
    // The engine's glyph, false when its code is missing.
    bool drawEngineGlyph(uint32_t index, int32_t x, int32_t y);
    void beginEngineText();
    // Draws the engine's images and lets the object's fills go.
    bool finishEngineText();
    void drawHighlight(uint32_t index, const render::DrawState& glyphState);

    render::GLDrawContext& m_gpu;
    SObject& m_object;
    const render::DrawState& m_state;
    Zunder::MATRIX m_textMatrix;
    Zunder::MATRIX m_glyphScale;
    SCharacter* m_font = nullptr;
    render::SolidFillStyle m_fill;
    const StaticTextSelection* m_selection = nullptr;
    uint32_t m_running = 0;
    std::unique_ptr<textclassic::SMaravexRenderer> m_maravex;
    uint32_t m_argb = 0;
};

bool GpuStaticText::draw() {
    StaticTextReader reader(*m_object.character);
    if (reader.malformed()) return false;
    Zunder::MATRIX drawing = m_state.matrix;
    Zunder::MATRIX::concat(reader.textMatrix, drawing, m_textMatrix);
    const StaticTextSelection* selection = m_object.staticTextSelection();
    if (selection && selection->hasSelectedGlyphs()) m_selection = selection;
    beginEngineText();
    const bool floatForm = m_object.player->isSwf8OrLater();
    const bool walked = walkStaticText(
        reader, floatForm, m_object.player->resourceLimitHit, m_running, m_glyphScale,
        [&](uint32_t argb) {
            m_fill.setColor(argb);
            m_argb = m_state.colorTransform.applyToColor(argb);
            return true;
        },
        [&](SCharacter& font, uint32_t index, int32_t x, int32_t y) {
            m_font = &font;
            if (m_maravex && float(staticGlyphSize(font, m_glyphScale, floatForm)) * m_maravex->yScale <=
                                 kMostStaticTextEngineSize)
                return drawEngineGlyph(index, x, y);
            return drawGlyph(index, x, y);
        });
    return finishEngineText() && walked;
}

// Only into the frame (not a clip level), and only while the object holds no render
// cache of the software road, whose fills the engine's would join.
void GpuStaticText::beginEngineText() {
    if (m_gpu.writingClipMask || m_object.aux().clipDepth != 0 || m_object.edgeCache || m_object.colorList)
        return;
    m_maravex = startStaticTextEngine(m_object, m_textMatrix, m_state.matrix);
}

render::DrawState GpuStaticText::glyphStateAt(int32_t x, int32_t y) {
    Zunder::MATRIX glyph = m_glyphScale;
    glyph.tx = x;
    glyph.ty = y;
    render::DrawState glyphState = m_state;
    Zunder::MATRIX::concat(glyph, m_textMatrix, glyphState.matrix);
    return glyphState;
}

bool GpuStaticText::drawEngineGlyph(uint32_t index, int32_t x, int32_t y) {
    drawHighlight(index, glyphStateAt(x, y));
    // The engine finds the glyph by its character code.
    if (index >= m_font->glyphCodes.size()) return false;
    m_maravex->drawGlyph(*m_font, m_font->glyphCodes[index], m_argb,
                         staticGlyphSize(*m_font, m_glyphScale, m_object.player->isSwf8OrLater()), float(x),
                         float(y), false);
    return true;
}

bool GpuStaticText::finishEngineText() {
    if (!m_maravex) return true;
    m_maravex->endText();
    m_maravex.reset();
    bool drawn = true;
    for (render::RColor* fill = m_object.colorList; fill; fill = fill->nextInShape)
        if (render::GlyphBatch* batch = fill->glyphBatch()) drawn = batch->drawOnGPU(m_gpu, m_state) && drawn;
    m_object.freeEdges();
    return drawn;
}

// False only for an outline offset past the font's data; a glyph whose outline cannot
// be tessellated is left out.
bool GpuStaticText::drawGlyph(uint32_t index, int32_t x, int32_t y) {
    const render::DrawState glyphState = glyphStateAt(x, y);
    drawHighlight(index, glyphState);
    const int64_t offset = glyphShapeOffset(*m_font, index, m_font->movie->parser.bufferLength());
    if (offset < 0) return false;
    render::MeshCacheEntry* entry = m_font->findGpuCacheEntry(index);
    if (!entry) {
        std::unique_ptr<render::ShapeMeshGroup> built = gpuBuildGlyph(m_gpu, *m_font, offset);
        if (!built) return true;
        entry = built.get();
        if (!m_font->addGpuCacheEntry(m_gpu.meshCache, index, std::move(built))) return true;
    }
    auto* group = static_cast<render::ShapeMeshGroup*>(entry);
    for (const auto& mesh : group->meshes()) mesh->drawWithOverride(&m_gpu, glyphState, nullptr, &m_fill);
    m_gpu.meshCache.touch(group);
    return true;
}

void GpuStaticText::drawHighlight(uint32_t index, const render::DrawState& glyphState) {
    if (!m_selection || m_running >= m_selection->selected.size() || !m_selection->selected[m_running])
        return;
    Zunder::SRECT box;
    if (!SObject::getGlyphBounds(&m_object, m_font, index, box) || !growSelectionBox(box)) return;
    render::SolidFillStyle highlight;
    highlight.setColor(m_selection->color);
    // The highlight keeps its colour whatever the object's colour transform.
    render::DrawState drawn = glyphState;
    drawn.colorTransform.setIdentity();
    if (m_gpu.setupFill(&drawn, nullptr, 0, &highlight, nullptr, 0, nullptr))
        m_gpu.drawRect(float(box.xmin), float(box.ymin), float(box.xmax), float(box.ymax));
}

}  // namespace

bool staticTextTakesDeviceRoadOnGPU(const render::GLDrawContext& gpu, SObject& object) {
    if (gpu.writingClipMask || object.aux().clipDepth != 0 || (object.flags & SObject::kIsMask)) return false;
    const DisplayList* list = object.paintList();
    return list->deviceStaticText && object.staticTextHasDeviceFonts(nullptr);
}

bool drawStaticTextWithGPU(render::GLDrawContext& gpu, SObject& object, const render::DrawState& state) {
    if (!object.character || !object.character->movie) return true;
    return GpuStaticText(gpu, object, state).draw();
}

}  // namespace coreplayer
