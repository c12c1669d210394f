#include "display/draw/StaticTextDraw.h"

#include <algorithm>

#include "display/draw/RenderClipState.h"
#include "display/draw/StaticTextWalk.h"
#include "display/list/DisplayList.h"
#include "display/list/RasterTarget.h"
#include "display/node/SObject.h"
#include "display/node/StaticTextRecords.h"
#include "display/swf/EdgeCollector.h"
#include "display/swf/SShapeParser.h"
#include "player/CorePlayer.h"
#include "player/SCharacter.h"
#include "player/ScriptPlayer.h"
#include "render/soft/fills/RColor.h"
#include "render/soft/raster/REdge.h"

namespace coreplayer {

namespace {

class StaticTextDrawing {
public:
    StaticTextDrawing(SObject& object, const RenderClipState& state, int forHitTest)
        : m_object(object),
          m_state(state),
          m_hitTest((forHitTest & 1) != 0),
          m_list(object.rasterTarget && object.rasterTarget->owner ? object.rasterTarget->owner
                                                                   : &object.player->displayList),
          m_maskLayer(object.aux().clipDepth != 0) {}

    // False when the text stopped at malformed data.
    bool draw() {
        StaticTextReader reader(*m_object.character);
        if (reader.malformed()) return false;
        Zunder::MATRIX drawing = m_state.matrix;
        Zunder::MATRIX::concat(reader.textMatrix, drawing, m_textMatrix);
        if (m_maskLayer) {
            m_clip = m_list->newClipColor(&m_object.colorList);
            if (m_clip) m_clip->order = m_order++;
        }
        const StaticTextSelection* selection = m_object.staticTextSelection();
        if (selection && selection->hasSelectedGlyphs()) {
            m_selection = selection;
            if (!m_maskLayer)
                m_selectionColour = m_object.addColorForARGB(selection->color, nullptr, m_order);
        }
        return walkStaticText(
            reader, m_object.player->isSwf8OrLater(), m_object.player->resourceLimitHit, m_running,
            m_glyphScale,
            [&](uint32_t argb) {
                if (m_maskLayer) return true;
                m_colour = m_object.addColorForARGB(argb, &m_state, m_order);
                return m_colour != nullptr;
            },
            [&](const SCharacter& font, uint32_t index, int32_t x, int32_t y) {
                m_font = &font;
                return drawGlyph(index, x, y);
            });
    }

private:
    bool drawGlyph(uint32_t index, int32_t x, int32_t y) {
        Zunder::MATRIX glyph = m_glyphScale;
        glyph.tx = x;
        glyph.ty = y;
        Zunder::MATRIX toDevice;
        Zunder::MATRIX::concat(glyph, m_textMatrix, toDevice);
        drawHighlight(index, toDevice);
        render::RColor* fill = m_maskLayer ? m_clip : m_colour;
        return m_object.addGlyphShape(m_list, *m_font, index, toDevice, fill, m_state.colorTransform,
                                      m_hitTest);
    }

    void drawHighlight(uint32_t index, const Zunder::MATRIX& toDevice) {
        if (!m_selection || m_running >= m_selection->selected.size() || !m_selection->selected[m_running])
            return;
        Zunder::SRECT box;
        if (!m_selectionColour || !SObject::getGlyphBounds(&m_object, m_font, index, box)) return;
        if (!growSelectionBox(box)) return;
        addRectEdges(m_object.player, m_list, &m_object.edgeCache, box, toDevice, m_selectionColour);
    }

    SObject& m_object;
    const RenderClipState& m_state;
    const bool m_hitTest;
    DisplayList* m_list;
    const bool m_maskLayer;
    Zunder::MATRIX m_textMatrix;
    Zunder::MATRIX m_glyphScale;
    uint32_t m_order = 0;
    uint32_t m_running = 0;
    const SCharacter* m_font = nullptr;
    render::RColor* m_clip = nullptr;
    render::RColor* m_colour = nullptr;
    const StaticTextSelection* m_selection = nullptr;
    render::RColor* m_selectionColour = nullptr;
};

}  // namespace

int64_t glyphShapeOffset(const SCharacter& font, uint32_t glyph, int32_t bufferLength) {
    const bool wide = font.fontFlags & SCharacter::kFontWideOffsets;
    const int64_t entrySize = wide ? 4 : 2;
    const int64_t entry = int64_t(font.dataPos) + int64_t(glyph) * entrySize;
    const int64_t dataEnd = std::min<int64_t>(int64_t(font.dataPos) + font.dataLength, bufferLength);
    if (entry + entrySize > dataEnd) return 0;
    const uint8_t* bytes = font.movie->parser.buffer->data + entry;
    const int64_t offset =
        wide ? int64_t(uint32_t(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24))
             : int64_t(bytes[0] | bytes[1] << 8);
    return int64_t(font.dataPos) + offset >= dataEnd ? -1 : offset;
}

bool growSelectionBox(Zunder::SRECT& box) {
    box = {box.xmin - kSelectionMargin, box.xmax + kSelectionMargin, box.ymin - kSelectionMargin,
           box.ymax + kSelectionMargin};
    return box.xmin <= box.xmax && box.ymin <= box.ymax;
}

// The glyph's records are read in glyph mode: every edge takes the one fill.
bool SObject::addGlyphShape(DisplayList* list, const SCharacter& font, uint32_t glyph,
                            const Zunder::MATRIX& toDevice, render::RColor* fill,
                            const Zunder::ColorTransform& transform, bool hitTest) {
    const int64_t offset = glyphShapeOffset(font, glyph, font.movie->parser.bufferLength());
    if (offset < 0) return false;
    if (!fill) return true;
    SShapeParser parser(font.movie, list, int32_t(font.dataPos + offset), int32_t(font.dataLength - offset),
                        toDevice);
    if (parser.overrun) return false;
    parser.colorTransform = transform;
    parser.prepareColours = !hitTest;
    parser.useGlyphFill(fill);
    parser.buildEdges(this, false, hitTest);
    return !parser.overrun;
}

// Malformed text data (field widths above 32, entries or outlines past the data) halts
// the player; what was built up to there stays in the cache.
void drawStaticText(SObject& object, const RenderClipState& state, int forHitTest) {
    if (!StaticTextDrawing(object, state, forHitTest).draw()) object.player->signalResourceLimitHit();
}

}  // namespace coreplayer
