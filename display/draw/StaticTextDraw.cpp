/*
 * Builds the software rasterizer's drawing of a static text object. drawStaticText runs one
 * StaticTextDrawing, whose draw() walks the text records and sends each glyph either to the
 * anti-aliased engine or, as an outline, through SObject::addGlyphShape into the object's edges.
 * The colour callback comes before the glyphs of its record and leaves the fill or ARGB value they
 * use. A false from a glyph ends the walk and travels up to drawStaticText, which halts the
 * player. The engine start, size, offset and highlight helpers also serve the GPU road, so both
 * roads make the same choices.
 */
#include "display/draw/StaticTextDraw.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "display/draw/RenderClipState.h"
#include "display/draw/StaticTextWalk.h"
#include "display/list/DisplayList.h"
#include "display/list/RasterTarget.h"
#include "display/node/SObject.h"
#include "display/node/StaticTextRecords.h"
#include "display/swf/EdgeCollector.h"
#include "display/swf/KeptGlyphShapes.h"
#include "display/swf/SCharacter.h"
#include "display/swf/SShapeParser.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "render/soft/fills/RColor.h"
#include "render/soft/raster/REdge.h"
#include "text/classic/maravex/SMaravexRenderer.h"

namespace coreplayer {

// Multiplies the em square back by the glyph scale. The float form truncates and the other rounds
// through 16.16, so they can differ by one: em 1024 at scale 0.2499 gives 255 in float form, but
// 16377 * 1024 + 0x8000 shifted down gives 256.
int32_t staticGlyphSize(const SCharacter& font, const Zunder::MATRIX& glyphScale, bool floatForm) {
    const int32_t em = fontEmSquare(font);
    if (floatForm) return int32_t(float(em) * float(glyphScale.getA()));
    const int64_t scale = std::llrint(glyphScale.getA() * 65536.0);
    return int32_t((scale * em + 0x8000) >> 16);
}

std::unique_ptr<textclassic::SMaravexRenderer> startStaticTextEngine(SObject& object,
                                                                     const Zunder::MATRIX& textMatrix,
                                                                     const Zunder::MATRIX& drawing) {
    const ScriptPlayer* movie = object.character ? object.character->movie : nullptr;
    if (!movie || movie->swfVersion < 6 || !textclassic::Maravex::usesAdvancedAntiAliasing(object))
        return nullptr;
    // The loop starts at the object itself, so its own clip depth counts as well as its
    // ancestors'. A mask link rules the engine out only together with the kIsMask flag.
    for (const SObject* at = &object; at; at = at->parent)
        if (at->aux().clipDepth != 0 || (at->getMaskLink() && (at->flags & SObject::kIsMask))) return nullptr;
    Zunder::SPOINT scales;
    int32_t rotation = 0;
    bool skewed = false;
    // Rotation is computed but not consulted: rotated text may still use the engine, while skewed
    // text or a scale below 1 falls back to outlines.
    textMatrix.decompose(scales, rotation, &skewed, movie->swfVersion);
    if (skewed || scales.x < 1 || scales.y < 1) return nullptr;
    textclassic::MaravexEngine* engine = object.player->getMaravex();
    if (!engine) return nullptr;
    auto renderer =
        std::make_unique<textclassic::SMaravexRenderer>(engine, &object, nullptr, textMatrix, &drawing);
    if (!renderer->beginText(false, false, nullptr)) return nullptr;
    return renderer;
}

namespace {

// The state of a single pass. The walk writes m_running and m_glyphScale, the callbacks set
// m_font, m_colour and m_argb, and the drawing methods read them. The counters are not reset, so
// each pass needs a new object, and m_state is a reference that must outlive it.
class StaticTextDrawing {
public:
    // Only the lowest bit of forHitTest counts: 2 means drawing, 3 means hit testing.
    StaticTextDrawing(SObject& object, const RenderClipState& state, int forHitTest)
        : m_object(object),
          m_state(state),
          m_hitTest((forHitTest & 1) != 0),
          m_list(object.paintList()),
          m_maskLayer(object.aux().clipDepth != 0) {}

    // False when the text stopped at malformed data.
    bool draw() {
        StaticTextReader reader(*m_object.character);
        if (reader.malformed()) return false;
        Zunder::MATRIX drawing = m_state.matrix;
        Zunder::MATRIX::concat(reader.textMatrix, drawing, m_textMatrix);
        // On a mask layer one clip colour serves every glyph. No record or selection colour is
        // made, so drawHighlight adds nothing there.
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
        // Needs m_textMatrix and must precede the walk, because the colour callback chooses its
        // form by whether m_maravex is set.
        beginEngineText();
        const bool floatForm = m_object.player->isSwf8OrLater();
        // The limit flag goes in by reference, so a limit hit while a glyph is being built stops
        // the walk at the next one.
        const bool drawn = walkStaticText(
            reader, floatForm, m_object.player->resourceLimitHit, m_running, m_glyphScale,
            [&](uint32_t argb) {
                if (m_maravex) {
                    m_argb = m_state.colorTransform.applyToColor(argb);
                    // Forgets the last record's fill, so that an oversized glyph of this record
                    // makes a new one in the right colour.
                    m_colour = nullptr;
                    return true;
                }
                if (m_maskLayer) return true;
                m_colour = m_object.addColorForARGB(argb, &m_state, m_order);
                // A null colour ends the walk, which then still counts as drawn: the player is not
                // halted.
                return m_colour != nullptr;
            },
            [&](const SCharacter& font, uint32_t index, int32_t x, int32_t y) {
                m_font = &font;
                return drawGlyph(index, x, y, glyphSize(font, floatForm));
            });
        // Runs even when the walk stopped early, so text begun with beginText is ended too.
        if (m_maravex) m_maravex->endText();
        return drawn;
    }

private:
    // The anti-aliased glyph engine draws the text when the text asks for it, its movie
    // is of version 6 or later, it is drawn (not hit-tested) and masks nothing, nothing
    // from it upwards is a mask or masks, and its matrix neither skews nor flattens.
    void beginEngineText() {
        if (m_hitTest || m_maskLayer || !m_object.getRasterContext()) return;
        m_maravex = startStaticTextEngine(m_object, m_textMatrix, m_state.matrix);
    }

    int32_t glyphSize(const SCharacter& font, bool floatForm) const {
        return staticGlyphSize(font, m_glyphScale, floatForm);
    }

    // The choice falls glyph by glyph, so one text can mix both ways. With a yScale of 20, size
    // 240 gives 4800 and goes to the engine, while 300 gives 6000 and is drawn as an outline.
    bool drawGlyph(uint32_t index, int32_t x, int32_t y, int32_t size) {
        if (m_maravex && float(size) * m_maravex->yScale <= kMostStaticTextEngineSize) {
            drawHighlight(index, glyphToDevice(x, y));
            // The engine finds the glyph by its character code.
            if (index >= m_font->glyphCodes.size()) return false;
            m_maravex->drawGlyph(*m_font, m_font->glyphCodes[index], m_argb, size, float(x), float(y), false);
            return true;
        }
        // The fill is made once and reused until the next record with a colour clears it. m_argb
        // has already been through the colour transform, hence no state is passed.
        if (m_maravex && !m_colour) {
            // A glyph too large for the engine is filled with the record's colour.
            m_colour = m_object.addColorForARGB(m_argb, nullptr, m_order);
            if (!m_colour) return false;
        }
        return drawOutline(index, x, y);
    }

    // The pen position becomes the translation of a copy of the glyph scale. At scale 0.25 and x
    // 400, font unit 1000 lands at 250 + 400 = 650 in text space, before the text matrix applies.
    Zunder::MATRIX glyphToDevice(int32_t x, int32_t y) {
        Zunder::MATRIX glyph = m_glyphScale;
        glyph.tx = x;
        glyph.ty = y;
        Zunder::MATRIX toDevice;
        Zunder::MATRIX::concat(glyph, m_textMatrix, toDevice);
        return toDevice;
    }

    bool drawOutline(uint32_t index, int32_t x, int32_t y) {
        const Zunder::MATRIX toDevice = glyphToDevice(x, y);
        drawHighlight(index, toDevice);
        render::RColor* fill = m_maskLayer ? m_clip : m_colour;
        return m_object.addGlyphShape(m_list, *m_font, index, toDevice, fill, m_state.colorTransform,
                                      m_hitTest);
    }

    // m_running counts glyphs across all records, including those walked without a font, and the
    // selection is indexed by the same count. The walk raises it only after the glyph callback, so
    // here it still names the current glyph.
    void drawHighlight(uint32_t index, const Zunder::MATRIX& toDevice) {
        if (!m_selection || m_running >= m_selection->selected.size() || !m_selection->selected[m_running])
            return;
        Zunder::SRECT box;
        if (!m_selectionColour || !SObject::getGlyphBounds(&m_object, m_font, index, box)) return;
        // The box is still in font units here, so the margin scales with the glyph once toDevice
        // applies.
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
    std::unique_ptr<textclassic::SMaravexRenderer> m_maravex;
    uint32_t m_argb = 0xFF000000;  // the record's colour through the colour transform
};

}  // namespace

// Offsets count from dataPos, not from the buffer's start. With dataPos 100, length 50 and
// two-byte entries, glyph 3 has its entry at 106; a stored 20 means a shape at 120, and a stored
// 50 reaches the end at 150 and gives -1.
int64_t glyphShapeOffset(const SCharacter& font, uint32_t glyph, int32_t bufferLength) {
    const bool wide = font.fontFlags & SCharacter::kFontWideOffsets;
    const int64_t entrySize = wide ? 4 : 2;
    const int64_t entry = int64_t(font.dataPos) + int64_t(glyph) * entrySize;
    const int64_t dataEnd = std::min<int64_t>(int64_t(font.dataPos) + font.dataLength, bufferLength);
    if (entry + entrySize > dataEnd) return 0;
    const uint8_t* bytes = font.movie->parser.buffer->data + entry;
    // Entries are little-endian. The top byte is widened to unsigned before its shift, so large
    // offsets stay positive and cannot be confused with -1.
    const int64_t offset =
        wide ? int64_t(uint32_t(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24))
             : int64_t(bytes[0] | bytes[1] << 8);
    return int64_t(font.dataPos) + offset >= dataEnd ? -1 : offset;
}

// A box of zero width becomes 64 units wide and passes. One inverted by more than 64 fails: 100 to
// 20 becomes 68 to 52.
bool growSelectionBox(Zunder::SRECT& box) {
    box = {box.xmin - kSelectionMargin, box.xmax + kSelectionMargin, box.ymin - kSelectionMargin,
           box.ymax + kSelectionMargin};
    return box.xmin <= box.xmax && box.ymin <= box.ymax;
}

// The glyph's records are read in glyph mode: every edge takes the one fill. A glyph of
// the font's offset table whose records read cleanly keeps its outline with the font,
// while the font's kept records stay within their budget, and is drawn from it after.
bool SObject::addGlyphShape(DisplayList* list, const SCharacter& font, uint32_t glyph,
                            const Zunder::MATRIX& toDevice, render::RColor* fill,
                            const Zunder::ColorTransform& transform, bool hitTest,
                            render::REdgeChainBox* cacheBox) {
    const int64_t offset = glyphShapeOffset(font, glyph, font.movie->parser.bufferLength());
    if (offset < 0) return false;
    // Tested after the offset, so a bad offset is reported even when there is nothing to fill.
    if (!fill) return true;
    // An index past the table reads from the table's start (offset 0): it is not kept.
    if (offset > 0 && glyph <= KeptGlyphShapes::kLastIndex) {
        if (!font.keptGlyphShapes) font.keptGlyphShapes = std::make_unique<KeptGlyphShapes>();
        KeptGlyphShapes& kept = *font.keptGlyphShapes;
        // The entry is added even if the budget is spent or the read then fails. Later calls find
        // it, do not try again, and go on to the parser below.
        const auto [entry, added] = kept.glyphs.try_emplace(glyph);
        KeptGlyphShape& outline = entry->second;
        if (added && kept.records < KeptGlyphShapes::kMostRecords) {
            SShapeParser reader(font.movie, list, int32_t(font.dataPos + offset),
                                int32_t(font.dataLength - offset), toDevice);
            reader.useGlyphFill(fill);
            // The reader gets only what is left of the budget. A failed read resets the outline,
            // so partly read records are not used.
            if (reader.readGlyphShape(outline, KeptGlyphShapes::kMostRecords - kept.records))
                kept.records += outline.records.size();
            else
                outline = KeptGlyphShape{};
        }
        // toDevice and the fill are passed anew on each call, so one kept outline serves every
        // position and colour. cacheBox is handed on only here.
        if (outline.kept) {
            SShapeParser::addKeptGlyphEdges(this, font.movie->player, list, kept, outline, toDevice, fill,
                                            cacheBox);
            return true;
        }
    }
    // Reached for offset 0, for an index above kLastIndex and for outlines that are not kept.
    // Overrun is tested both before and after the edges are built.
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
    // Also reached when the walk stopped because the limit was already hit; the signal is then
    // given again.
    if (!StaticTextDrawing(object, state, forHitTest).draw()) object.player->signalResourceLimitHit();
}

}  // namespace coreplayer
