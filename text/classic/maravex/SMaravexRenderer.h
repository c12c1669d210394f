#pragma once
// Drawing the glyphs of one text through the anti-aliased glyph engine. A renderer lives
// for one draw of a text object: `beginText` attaches a grey glyph fill (a rasterizer
// fill of kind 4 whose batch collects glyph items) over the text's bounds, and
// `drawGlyph` quantises each glyph's pen, finds or builds the glyph's implicit form in
// the engine's cache, places it and hands an item to the batch. The images themselves
// are found or rendered when the rasterizer prepares the fill (`renderGlyphItem`).
//
// The engine's caches are guarded by the player globals' lock (the glyph lock), which
// every call here takes around its cache work.

#include <cstdint>
#include <vector>

#include "base/geom/MATRIX.h"
#include "base/geom/SRECT.h"
#include "render/soft/fills/GlyphBatch.h"
#include "text/classic/maravex/CSMTable.h"
#include "text/classic/maravex/MaravexRecords.h"

namespace coreplayer {
class CorePlayer;
class FontInstance;
class SObject;
struct SCharacter;
struct SfntFont;
}  // namespace coreplayer

namespace render {
class RColor;
}

namespace Zunder {
class PlatformCriticalSection;
}

namespace textclassic {

class MaravexEngine;
class RichEdit;
struct TextRenderSettings;

// A font-engine face a text-engine line draws with (a fourth-form font's data or a
// device font): its identity in the cache keys and the hinting instance its outlines
// load through. The drawing code keeps it until the text's fill is prepared.
struct MaravexFace {
    const coreplayer::SfntFont* font = nullptr;
    coreplayer::FontInstance* instance = nullptr;
    uint32_t identity = 0;
};

// What a glyph fill's batch keeps of each glyph until the rasterizer paints it.
struct MaravexGlyphItem {
    int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    uint32_t colour = 0;  // 0xAARRGGBB after the text's colour transform
    GlyphImage* bitmap = nullptr;
    const coreplayer::SCharacter* font = nullptr;
    const MaravexFace* face = nullptr;  // a text-engine line's glyph (then no font)
    float angle = 0;
    float xScale = 1, yScale = 1;
    uint8_t displayMode = 0;
    uint8_t gridFit = 0;
    uint16_t code = 0;
    uint32_t fontIdentity = 0;
    float penX = 0, penY = 0;  // on the surface, y negated
    uint16_t quarterSize = 0;
    uint16_t row = 0;
};

// The batch of a text's glyph fill, which renders its own missing images.
class MaravexGlyphBatch final : public render::GlyphBatch, public render::GlyphImageSource {
public:
    MaravexGlyphBatch(MaravexEngine* engine, coreplayer::CorePlayer* player);
    ~MaravexGlyphBatch() override;

    void addItem(const MaravexGlyphItem& item, const CSMRow& row);
    void renderImage(const render::GlyphBatch& batch, render::GlyphBatchRecord& record) override;
    void releaseImage(render::GlyphBatchRecord& record) override;
    void releaseEachImage(render::GlyphBatchRecord* records, size_t count) override;
    // After the fill is prepared: the items let go of their faces, which the drawing
    // code frees (an image not rendered by then is not drawn).
    void forgetFaces();

    MaravexEngine* engine;
    coreplayer::CorePlayer* player;
    std::vector<MaravexGlyphItem> items;

private:
    // Under the glyph lock: the record's use of its image ends.
    void dropImageUse(render::GlyphBatchRecord& record);
    Zunder::PlatformCriticalSection* m_glyphLock;
};

namespace Maravex {

// Finds or renders the item's image (through the glyph-image cache for unrotated
// glyphs) and gives the item its box on the surface; images larger than 1023 pixels
// either way are not drawn. Takes the glyph lock for the engine's caches.
void renderGlyphItem(MaravexEngine* engine, coreplayer::CorePlayer* player, const CSMRow& row,
                     MaravexGlyphItem* item);

// The font's alignment zone for the glyph into the outline's zones (0 when it has none).
void applyFontZones(const coreplayer::SCharacter& font, GlyphOutline* outline);

// Whether the text object is drawn through the glyph engine: its settings (or its
// character's text settings) make it advanced, or the GPU road's field drawing forces it
// (`SObjectAuxiliaryData::forcesAdvancedAntiAliasing`), and its rasterizer's
// anti-aliasing scale is at most 4.
bool usesAdvancedAntiAliasing(coreplayer::SObject& text);

}  // namespace Maravex

class SMaravexRenderer {
public:
    // `clipMatrix` maps the text object's bounds (its rich edit's, else its own) to the
    // surface when they are not in the text's space (static text); else `textMatrix` does.
    SMaravexRenderer(MaravexEngine* engine, coreplayer::SObject* text, RichEdit* edit,
                     const Zunder::MATRIX& textMatrix, const Zunder::MATRIX* clipMatrix = nullptr);
    virtual ~SMaravexRenderer() = default;
    SMaravexRenderer(const SMaravexRenderer&) = delete;
    SMaravexRenderer& operator=(const SMaravexRenderer&) = delete;

    // The text's glyph fill over its clip rectangle (made, or the one the text has when
    // `reuse` is set); null with `skip`, where only the rectangle is computed.
    render::RColor* beginText(bool skip, bool reuse, Zunder::SRECT* outRect);
    // After the last glyph: prepares the fill for the text's rasterizer.
    void endText();
    // One glyph of the font at the pen (text space, twips); `colour` 0xAARRGGBB after the
    // text's colour transform, `height` the font height in twips. With `measureOnly` no
    // item is handed over but the last placement's scales are kept.
    void drawGlyph(const coreplayer::SCharacter& font, uint32_t code, uint32_t colour, int32_t height,
                   float penX, float penY, bool measureOnly);
    // The same for glyph `glyph` of a text-engine line's face, which lives until
    // `endText`; such glyphs take the built-in "Arial" CSM entry.
    void drawFaceGlyph(const MaravexFace& face, uint32_t glyph, uint32_t colour, int32_t height, float penX,
                       float penY);

    uint32_t gridFitType() const;
    // Text-engine lines fit their glyphs to pixels by their runs' hinting, not by settings.
    void setGridFit(uint32_t gridFit) { m_gridFit = int32_t(gridFit); }

    // The text's matrix without the anti-aliasing scale, in surface pixels per twip.
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    float xScale = 1, yScale = 1;
    float angle = 0;
    GlyphScales lastScales;
    Zunder::SRECT clipRect{};

private:
    MaravexGlyphBatch* findBatch() const;
    void computeClipRect();
    void drawGlyphOf(const coreplayer::SCharacter* font, const MaravexFace* face, uint32_t code,
                     uint32_t colour, int32_t height, float penX, float penY, bool measureOnly);

    MaravexEngine* m_engine;
    coreplayer::SObject* m_text;
    RichEdit* m_edit;
    Zunder::MATRIX m_matrix;
    Zunder::MATRIX m_clipMatrix;
    int32_t m_antialiasScale = 1;
    uint32_t m_displayMode = 0;
    render::RColor* m_fill = nullptr;
    int32_t m_gridFit = -1;  // set by `setGridFit`
    // The batch the glyphs go to, once found, until the next `beginText`.
    mutable MaravexGlyphBatch* m_batch = nullptr;
    // The CSM row of the last glyph and what it was found from: a run's glyphs share it.
    struct LastRow {
        bool valid = false;
        float pixelSize = 0;
        const CSMFontEntry* entry = nullptr;
        int32_t antiAliasOverride = 0;
        uint32_t rgb = 0;
        const TextRenderSettings* settings = nullptr;
        CSMRow row;
    } m_lastRow;
};

}  // namespace textclassic
