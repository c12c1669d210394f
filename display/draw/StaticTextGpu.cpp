// Static text on the GPU road: the text records read as the software road reads them,
// each glyph's outline tessellated once into a mesh kept among its font character's GPU
// cache entries (keyed by the glyph index), and drawn through the glyph's matrix with
// the record's colour as the fill. A selected glyph's highlight is a rectangle of the
// selection colour below it.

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
#include "player/CorePlayer.h"
#include "player/SCharacter.h"
#include "player/SParser.h"
#include "player/ScriptPlayer.h"
#include "render/gpu/GLDrawContext.h"
#include "render/gpu/MeshCache.h"
#include "render/gpu/tess/FillStyle.h"
#include "render/gpu/tess/ShapeMesh.h"
#include "render/gpu/tess/ShapeRecordReader.h"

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
    bool drawGlyph(uint32_t index, int32_t x, int32_t y);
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
};

bool GpuStaticText::draw() {
    StaticTextReader reader(*m_object.character);
    if (reader.malformed()) return false;
    Zunder::MATRIX drawing = m_state.matrix;
    Zunder::MATRIX::concat(reader.textMatrix, drawing, m_textMatrix);
    const StaticTextSelection* selection = m_object.staticTextSelection();
    if (selection && selection->hasSelectedGlyphs()) m_selection = selection;
    return walkStaticText(
        reader, m_object.player->isSwf8OrLater(), m_object.player->resourceLimitHit, m_running, m_glyphScale,
        [&](uint32_t argb) {
            m_fill.setColor(argb);
            return true;
        },
        [&](SCharacter& font, uint32_t index, int32_t x, int32_t y) {
            m_font = &font;
            return drawGlyph(index, x, y);
        });
}

// False only for an outline offset past the font's data; a glyph whose outline cannot
// be tessellated is left out.
bool GpuStaticText::drawGlyph(uint32_t index, int32_t x, int32_t y) {
    Zunder::MATRIX glyph = m_glyphScale;
    glyph.tx = x;
    glyph.ty = y;
    render::DrawState glyphState = m_state;
    Zunder::MATRIX::concat(glyph, m_textMatrix, glyphState.matrix);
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
    const DisplayList* list = object.rasterTarget && object.rasterTarget->owner ? object.rasterTarget->owner
                                                                                : &object.player->displayList;
    return list->deviceStaticText && object.staticTextHasDeviceFonts(nullptr);
}

bool drawStaticTextWithGPU(render::GLDrawContext& gpu, SObject& object, const render::DrawState& state) {
    if (!object.character || !object.character->movie) return true;
    return GpuStaticText(gpu, object, state).draw();
}

}  // namespace coreplayer
