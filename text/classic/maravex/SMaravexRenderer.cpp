// The per-draw glyph renderer of advanced text, its glyph fill's batch and the painting
// of glyph items.

#include "text/classic/maravex/SMaravexRenderer.h"
#include "base/geom/CoordinateUnits.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "base/memory/SystemAlloc.h"
#include "display/list/DisplayList.h"
#include "display/list/RasterTarget.h"
#include "display/node/SObject.h"
#include "display/node/SObjectAuxiliaryData.h"
#include "display/swf/EdgeCollector.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "display/swf/TagCode.h"
#include "player/core/CorePlayer.h"
#include "player/globals/CoreGlobals.h"
#include "render/soft/fills/RColor.h"
#include "render/soft/raster/RasterContext.h"
#include "text/classic/RichEdit.h"
#include "text/classic/TextRenderSettings.h"
#include "text/classic/maravex/GlyphCache.h"
#include "text/classic/maravex/GlyphOutlineSource.h"
#include "text/classic/maravex/Maravex.h"
#include "text/classic/maravex/MaravexEngine.h"
#include "text/classic/maravex/MaravexFonts.h"
#include "text/classic/maravex/MaravexMovieSettings.h"

namespace textclassic {

namespace {

using coreplayer::SCharacter;
using coreplayer::SObject;

// At 20 twips to the pixel this is 3 pixels on each side, room for edges that reach beyond the
// text's bounds.
constexpr int32_t kMaravexClipMargin = 60;  // twips around the text
// Applies to either side of an image. renderGlyphItem gives a larger glyph no bitmap at all rather
// than a clipped one.
constexpr uint32_t kMaravexLargestImage = 1023;

// Without a player or a root movie the result is 0, which the version tests in this code treat as
// a movie older than 9.
uint32_t maravexRootVersion(coreplayer::CorePlayer* player) {
    return player && player->rootMovie ? uint32_t(player->rootMovie->swfVersion) : 0;
}

// The glyph lock: the player globals' critical section.
class MaravexGlyphLock {
public:
    explicit MaravexGlyphLock(coreplayer::CorePlayer* player) : MaravexGlyphLock(glyphLockOf(player)) {}
    // A null section is accepted and then nothing is locked, neither here nor in the destructor.
    // The batch uses this form with the section it saved when it was made.
    explicit MaravexGlyphLock(Zunder::PlatformCriticalSection* section) : m_section(section) {
        if (m_section) m_section->lock();
    }
    static Zunder::PlatformCriticalSection* glyphLockOf(coreplayer::CorePlayer* player) {
        coreplayer::CoreGlobals* process = player ? player->globals() : nullptr;
        return process ? &process->lock : nullptr;
    }
    ~MaravexGlyphLock() {
        if (m_section) m_section->unlock();
    }
    // A copy would unlock the same section a second time.
    MaravexGlyphLock(const MaravexGlyphLock&) = delete;
    MaravexGlyphLock& operator=(const MaravexGlyphLock&) = delete;

private:
    Zunder::PlatformCriticalSection* m_section = nullptr;
};

// The request of a glyph item, as drawing made it and painting rebuilds it.
GlyphRenderRequest maravexRequestOf(const MaravexGlyphItem& item, uint32_t rootVersion, float outsideCutoff,
                                    float insideCutoff) {
    // Drawing and painting share this so that both ask for the same glyph. They differ only in the
    // cutoffs: drawing passes the row's plain ones, painting the final ones.
    GlyphRenderRequest request;
    request.penX = item.penX;
    request.penY = item.penY;
    // quarterSize counts quarters of a unit: a text height of 240 twips is stored as 48 and comes
    // back here as 12.
    request.size = float(item.quarterSize) * 0.25f;
    request.resolution = 72;
    request.xScale = item.xScale;
    request.yScale = item.yScale;
    request.originX = item.penX;
    request.originY = item.penY;
    request.angle = item.angle;
    request.displayMode = item.displayMode;
    request.gridFit = Maravex::renderGridFit(item.gridFit, item.angle, rootVersion, item.code);
    request.outsideCutoff = outsideCutoff;
    request.insideCutoff = insideCutoff;
    request.reservedFactor = 1.0f;
    request.lcdFilter = rootVersion > 8 ? 1 : 0;
    // In renderLimitFringe a weight of 1.0 means a limit of 0, so no colour deviation remains, and
    // 0.5 means a limit of 32.
    request.lcdFilterWeight = rootVersion == 9 ? 1.0f : 0.5f;
    return request;
}

bool maravexFontEngineFont(const SCharacter& font) {
    return font.tagCode == coreplayer::TagCode::DefineFont4;
}

// The size a font-engine font's outlines of the item are asked for (0 for shape fonts,
// whose outlines do not depend on it).
float maravexOutlineSize(const MaravexGlyphItem& item) {
    // The font is read only when there is no face, as an item made from a face has a null font.
    // The 0 goes into the cache key as well, so all sizes of a shape font share one implicit
    // glyph.
    if (!item.face && !maravexFontEngineFont(*item.font)) return 0.0f;
    return Maravex::hintedOutlineSize(item.gridFit, Maravex::quantisedDegrees(item.angle), item.quarterSize,
                                      item.xScale, item.yScale);
}

// The movie a text belongs to; a glyph of a font-engine font also takes its font's.
const coreplayer::ScriptPlayer* maravexTextMovie(const SObject& text, const SCharacter& font) {
    const coreplayer::ScriptPlayer* movie = text.character ? text.character->movie : nullptr;
    return movie ? movie : font.movie;
}

// The implicit glyph of a font's (or a face's) glyph from the cache, or built from the
// font's shape or the font-engine outline at `outlineSize`. A built glyph goes into the
// cache when `keepBuilt` is set; `owned` is set when the caller frees it after use.
ImplicitGlyph* maravexImplicitGlyph(MaravexEngine& engine, const SCharacter* font, const MaravexFace* face,
                                    uint32_t identity, uint32_t code, float outlineSize, bool keepBuilt,
                                    bool* owned) {
    *owned = false;
    // The cache is made on first use and may still be null afterwards, which is why it is tested
    // again before the lookup and before the insertion. Callers hold the glyph lock throughout.
    if (!engine.implicitGlyphs) engine.resetImplicitGlyphCache();
    uint32_t key[MaravexEngine::kImplicitGlyphKeyWords];
    MaravexEngine::implicitGlyphKey(identity, code, outlineSize, key);
    GlyphCache::Lookup found;
    if (engine.implicitGlyphs) {
        found = GlyphCache::lookup(&engine.context, engine.implicitGlyphs, key, true, engine.stamp);
        // A cached glyph stays the cache's property, so owned remains false and the caller must
        // not free it.
        if (found.found) return static_cast<ImplicitGlyph*>(found.value);
    }
    GlyphOutlineSource source;
    const bool built = face ? source.fromFace(*face->font, *face->instance, code, outlineSize)
                       : maravexFontEngineFont(*font) ? source.fromFontEngine(*font, code, outlineSize)
                                                      : source.fromShape(*font, code);
    // An outline with fewer than two commands draws nothing. The failure is not recorded in the
    // cache, so the next request builds the outline again.
    if (!built || source.outline.commandCount < 2) return nullptr;
    // Has to come before buildImplicitGlyph, which takes the outline with its zones. A glyph built
    // from a face has no font here and skips this step.
    if (font) Maravex::applyFontZones(*font, &source.outline);
    ImplicitGlyph* glyph = Maravex::buildImplicitGlyph(&engine.context, &source.outline);
    if (!glyph) return nullptr;
    // The caller becomes the owner in three cases: it asked not to keep the glyph, there is no
    // cache, or the insertion returned something other than 0. The insertion reuses the link found
    // by the lookup above.
    if (!keepBuilt || !engine.implicitGlyphs ||
        GlyphCache::insert(&engine.context, engine.implicitGlyphs, found.insertionLink, key, glyph,
                           engine.stamp) != 0)
        *owned = true;
    return glyph;
}

}  // namespace

// ---- The glyph fill's batch ----

MaravexGlyphBatch::MaravexGlyphBatch(MaravexEngine* glyphEngine, coreplayer::CorePlayer* owner)
    : engine(glyphEngine), player(owner), m_glyphLock(MaravexGlyphLock::glyphLockOf(owner)) {
    // Makes this object the one that supplies and takes back the images of its records, through
    // renderImage and the release methods below.
    imageSource = this;
}

// The images go back while this object can still take them.
MaravexGlyphBatch::~MaravexGlyphBatch() {
    releaseImages();
}

void MaravexGlyphBatch::addItem(const MaravexGlyphItem& item, const CSMRow& row) {
    // Once the batch is placed, the next glyph starts a new set. Images are released before the
    // items are cleared, because dropImageUse looks up the item of each record.
    if (placed()) {
        releaseImages();
        items.clear();
    }
    render::GlyphBatchRecord record;
    record.x = item.xMin;
    record.topRow = item.yMin;
    record.bottomRow = item.yMax;
    record.colour = item.colour;
    // Taken before the push_back below, so it is the index the item is about to get. It is the
    // only link from a record back to its item.
    record.sourceIndex = uint32_t(items.size());
    render::GlyphStyle style;
    // The row travels inside the style, and renderImage copies the same seven fields back. A field
    // added on one side has to be added on the other, or painting uses its default.
    style.fontSize = row.fontSize;
    style.colourType = row.colourType;
    style.insideCutoff = row.insideCutoff;
    style.outsideCutoff = row.outsideCutoff;
    style.factor = row.factor;
    style.finalInsideCutoff = row.finalInsideCutoff;
    style.finalOutsideCutoff = row.finalOutsideCutoff;
    items.push_back(item);
    addGlyph(record, style);
}

void MaravexGlyphBatch::renderImage(const render::GlyphBatch& batch, render::GlyphBatchRecord& record) {
    // Either index may be out of step with the vectors, in which case the record is left without
    // an image.
    if (record.sourceIndex >= items.size() || record.styleIndex >= batch.styles().size()) return;
    const render::GlyphStyle& style = batch.styles()[record.styleIndex];
    CSMRow row;
    row.fontSize = style.fontSize;
    row.colourType = style.colourType;
    row.insideCutoff = style.insideCutoff;
    row.outsideCutoff = style.outsideCutoff;
    row.factor = style.factor;
    row.finalInsideCutoff = style.finalInsideCutoff;
    row.finalOutsideCutoff = style.finalOutsideCutoff;
    MaravexGlyphItem& item = items[record.sourceIndex];
    Maravex::renderGlyphItem(engine, player, row, &item);
    // No bitmap means the glyph was empty, too large or could not be built; the record then keeps
    // its earlier box and no image.
    if (!item.bitmap) return;
    record.image = item.bitmap;
    // The box from drawing is replaced, since painting uses the final cutoffs and may place the
    // image differently.
    record.x = item.xMin;
    record.topRow = item.yMin;
    record.bottomRow = item.yMax;
    record.width = item.bitmap->width;
    record.height = item.bitmap->height;
    record.pixels = item.bitmap->pixels;
}

// The lock is the one the batch was made under: a batch may outlive its player's link
// to the globals (the globals outlive every player).
void MaravexGlyphBatch::releaseImage(render::GlyphBatchRecord& record) {
    MaravexGlyphLock lock(m_glyphLock);
    dropImageUse(record);
}

// Under the lock once for the whole batch.
void MaravexGlyphBatch::releaseEachImage(render::GlyphBatchRecord* records, size_t count) {
    MaravexGlyphLock lock(m_glyphLock);
    for (size_t i = 0; i < count; ++i)
        if (records[i].image) dropImageUse(records[i]);
}

void MaravexGlyphBatch::dropImageUse(render::GlyphBatchRecord& record) {
    // Gives back the one use that renderGlyphItem took for this item. The item's pointer is
    // cleared as well, so that it cannot refer to an image that has gone.
    releaseGlyphImageUse(static_cast<GlyphImage*>(record.image));
    if (record.sourceIndex < items.size()) items[record.sourceIndex].bitmap = nullptr;
}

void MaravexGlyphBatch::forgetFaces() {
    // Faces are needed only until the images are made. An item from a face has no font either, so
    // after this renderGlyphItem returns at once for it and its image cannot be rendered anew.
    for (MaravexGlyphItem& item : items) item.face = nullptr;
}

namespace Maravex {

void applyFontZones(const SCharacter& font, GlyphOutline* outline) {
    // Reset first, so a glyph without an entry in the font's table ends up with default zones
    // instead of keeping earlier ones.
    outline->zones = AlignmentZones();
    const auto found = font.alignZones.find(uint16_t(outline->code));
    if (found == font.alignZones.end()) return;
    const SCharacter::AlignZone& zone = found->second;
    // Each entry packs two 16-bit values, the anchor in the low half and the extent in the high
    // half: 0x00300010 gives anchor 0x10 and extent 0x30.
    outline->zones.xAnchor = uint16_t(zone.entries[0] & 0xFFFF);
    outline->zones.xExtent = uint16_t(zone.entries[0] >> 16);
    outline->zones.yAnchor = uint16_t(zone.entries[1] & 0xFFFF);
    outline->zones.yExtent = uint16_t(zone.entries[1] >> 16);
    outline->zones.mask = zone.mask;
}

void renderGlyphItem(MaravexEngine* engine, coreplayer::CorePlayer* player, const CSMRow& row,
                     MaravexGlyphItem* item) {
    // Cleared before any return, so a null bitmap afterwards tells the caller that nothing was
    // rendered. An image the item still held must have been released by then.
    item->bitmap = nullptr;
    const bool fromFace = !item->font && item->face && item->face->font && item->face->instance;
    if (!engine || !(fromFace || (item->font && item->font->movie))) return;
    const uint32_t rootVersion = maravexRootVersion(player);
    const bool halfPixel = rootVersion > 8;
    const GlyphRenderRequest request =
        maravexRequestOf(*item, rootVersion, row.finalOutsideCutoff, row.finalInsideCutoff);
    // Rotated glyphs bypass the image cache in both directions: they are neither looked up nor
    // inserted.
    const bool useCache = item->angle == 0.0f;

    // Held from the lookup until the item has its own use of the image, so that no other holder of
    // this lock can drop the image in between.
    MaravexGlyphLock lock(player);
    GlyphPlacement placement;
    GlyphScales scales;
    uint32_t key[MaravexEngine::kGlyphImageKeyWords];
    GlyphCache::Lookup cached;
    if (useCache) {
        // Everything that changes the pixels or their position has to be in the key, or a glyph
        // would be shown with another one's image. The cutoffs here are the final ones from the
        // request.
        GlyphImageKeyFields fields;
        fields.gridFit = request.gridFit;
        fields.displayMode = request.displayMode;
        fields.fontIdentity = item->fontIdentity;
        fields.code = item->code;
        fields.penX = request.penX;
        fields.penY = request.penY;
        fields.size = request.size;
        fields.xScale = request.xScale;
        fields.yScale = request.yScale;
        fields.insideCutoff = request.insideCutoff;
        fields.outsideCutoff = request.outsideCutoff;
        fields.rootSwfVersion = rootVersion;
        fields.effectiveSwfVersion = rootVersion;
        fields.angle = request.angle;
        MaravexEngine::glyphImageKey(fields, key);
        if (!engine->glyphImages) engine->resetGlyphImageCache();
        if (engine->glyphImages)
            cached = GlyphCache::lookup(&engine->context, engine->glyphImages, key, true, engine->stamp);
    }
    GlyphImage* image = nullptr;
    // A hit needs no implicit glyph: the placement is worked out from the image's size and the
    // PlacementInfo stored beside its pixels when it was first rendered.
    if (cached.found) {
        image = static_cast<GlyphImage*>(cached.value);
        PlacementInfo info;
        std::memcpy(static_cast<void*>(&info), image->extra, sizeof(info));
        placement.width = image->width;
        placement.height = image->height;
        placeCachedGlyph(&engine->context, request, info, &placement, &scales, halfPixel);
    } else {
        // A font-engine font's glyph built here serves this paint only.
        bool owned = false;
        const SCharacter* font = fromFace ? nullptr : item->font;
        ImplicitGlyph* glyph = maravexImplicitGlyph(*engine, font, fromFace ? item->face : nullptr,
                                                    item->fontIdentity, item->code, maravexOutlineSize(*item),
                                                    font && !maravexFontEngineFont(*font), &owned);
        if (!glyph) return;
        GlyphRenderAttributes attributes;
        PlacementInfo info;
        computeGlyphPlacement(&engine->context, glyph, request, &attributes, &placement, &scales, &info,
                              halfPixel);
        // Checked before the image is allocated. From here on, each early return must also free a
        // glyph that no cache owns.
        if (placement.width > kMaravexLargestImage || placement.height > kMaravexLargestImage ||
            placement.width == 0 || placement.height == 0) {
            if (owned) Zunder::systemFree(glyph);
            return;
        }
        // Every mode except grey gets a colour image, which is what the LCD branch of
        // mapDistancesToPixels requires.
        image = newGlyphImage(&engine->context, request.displayMode != kDisplayGrey, placement.width,
                              placement.height, MaravexEngine::kGlyphImageExtraWords);
        if (!image) {
            if (owned) Zunder::systemFree(glyph);
            return;
        }
        renderImplicitGlyph(&engine->context, glyph, attributes, image);
        // Runs after rendering because it works on the finished pixels, and only for colour
        // images.
        if (image->colour) encodeLcdSkipCounts(image);
        // Stores what the cache-hit branch above reads back; kGlyphImageExtraWords has to leave
        // room for a whole PlacementInfo.
        std::memcpy(image->extra, static_cast<const void*>(&info), sizeof(info));
        if (owned) Zunder::systemFree(glyph);
        if (useCache && engine->glyphImages &&
            GlyphCache::insert(&engine->context, engine->glyphImages, cached.insertionLink, key, image,
                               engine->stamp) == 0)
            image->useCount++;
    }
    // Placement counts y upwards and the item counts rows downwards, so the box is flipped: y0 =
    // -2 with height 12 gives rows -10 to 2.
    item->xMin = placement.x0;
    item->xMax = placement.x0 + placement.width;
    item->yMin = int16_t(-(placement.y0 + placement.height));
    item->yMax = int16_t(-placement.y0);
    item->bitmap = image;
    // The item's own use, separate from the one counted for the cache above. Dropping the item's
    // use therefore leaves a cached image in place, and dropImageUse must be called once for each
    // rendered item.
    image->useCount++;
}

bool usesAdvancedAntiAliasing(SObject& text) {
    coreplayer::CorePlayer* player = text.player;
    if (!player) return false;
    // The tests run in order: a scale above 4 rules advanced rendering out even for a text that
    // forces it, and forcing in turn wins over the settings.
    if (text.getAntialiasScale() > 4) return false;
    if (text.hasOwnAuxiliaryData() && text.aux().forcesAdvancedAntiAliasing) return true;
    const TextRenderSettings* settings = text.textRenderSettings();
    TextRenderSettings fromCharacter;
    const SCharacter* character = text.character;
    const coreplayer::ScriptPlayer* movie = character ? character->movie : nullptr;
    if (!settings) {
        const Zunder::SharedDataBuffer* buffer = movie ? movie->parser.buffer : nullptr;
        const SCharacter::DataSpan span = character ? character->textSettings : SCharacter::DataSpan{};
        // The sum is made in 64 bits so that a large position plus length cannot wrap and pass the
        // bounds test. Without usable data the character gets the settings that fromCharacter
        // gives for none.
        if (buffer && buffer->data && span.isSet() &&
            uint64_t(span.pos) + span.length <= uint64_t(buffer->length))
            fromCharacter =
                TextRenderSettings::fromCharacter(buffer->data + span.pos, span.length, character->id);
        else
            fromCharacter = TextRenderSettings::fromCharacter(nullptr, 0, character ? character->id : 0);
        // Points at a local, so the pointer must not be kept beyond this call.
        settings = &fromCharacter;
    }
    const int32_t version = movie ? movie->swfVersion : int32_t(maravexRootVersion(player));
    return settings->effectiveAntiAliasType(getAntiAliasOverride(movie), version) == 1;
}

}  // namespace Maravex

// ---- The renderer ----

SMaravexRenderer::SMaravexRenderer(MaravexEngine* engine, SObject* text, RichEdit* edit,
                                   const Zunder::MATRIX& textMatrix, const Zunder::MATRIX* clipMatrix)
    : m_engine(engine),
      m_text(text),
      m_edit(edit),
      m_matrix(textMatrix),
      m_clipMatrix(clipMatrix ? *clipMatrix : textMatrix) {
    // At least 1, because the matrix is divided by it. The division takes the matrix from the
    // enlarged antialiasing grid back to pixels.
    m_antialiasScale = text ? std::max(1, text->getAntialiasScale()) : 1;
    const float inverse = 1.0f / float(m_antialiasScale);
    a = float(m_matrix.getA()) * inverse;
    b = float(m_matrix.getB()) * inverse;
    c = float(m_matrix.getC()) * inverse;
    d = float(m_matrix.getD()) * inverse;
    tx = float(m_matrix.tx) * inverse;
    ty = float(m_matrix.ty) * inverse;
    // The matrix maps twips to pixels, so an unscaled text has a = 0.05 and an xScale of 20 × 0.05
    // = 1. Taking the length of (a, b) keeps the scale the same under rotation.
    xScale = float(coreplayer::kTwipsPerPixel) * std::sqrt(a * a + b * b);
    yScale = float(coreplayer::kTwipsPerPixel) * std::sqrt(c * c + d * d);
    // Negated because rows run downwards: a = b > 0 gives -45 degrees, in radians. Upright text
    // gives -0.0, which still equals 0 in renderGlyphItem's cache test.
    angle = -std::atan2(b, a);
}

uint32_t SMaravexRenderer::gridFitType() const {
    // A value set on the renderer wins over the text's settings; a negative one means none was
    // set.
    if (m_gridFit >= 0) return uint32_t(m_gridFit);
    const TextRenderSettings* settings = m_text ? m_text->textRenderSettings() : nullptr;
    const uint32_t engineDefault = m_engine ? m_engine->defaultGridFitType : MaravexEngine::kNoDefaultGridFit;
    if (!settings) {
        // A text without settings is treated as one whose settings do not give a grid fit, so the
        // engine's default decides through the same rule.
        TextRenderSettings fallback;
        fallback.gridFitType = TextRenderSettings::kGridFitNotGiven;
        return uint32_t(fallback.effectiveGridFitType(engineDefault));
    }
    return uint32_t(settings->effectiveGridFitType(engineDefault));
}

void SMaravexRenderer::computeClipRect() {
    clipRect = Zunder::SRECT{};
    if (!m_text) return;
    Zunder::SRECT bounds{};
    if (m_edit)
        bounds = m_edit->bounds;
    else
        m_text->getBounds(0, bounds);
    // Tested before the margin is added, since the margin would make an empty rectangle look
    // filled. The empty clipRect then makes beginText give up.
    if (bounds.isEmpty()) return;
    bounds.xmin -= kMaravexClipMargin;
    bounds.ymin -= kMaravexClipMargin;
    bounds.xmax += kMaravexClipMargin;
    bounds.ymax += kMaravexClipMargin;
    clipRect = bounds;
}

// The text's colours are freed only with its render cache, never while it is drawn, so a
// batch found stays the one to use.
MaravexGlyphBatch* SMaravexRenderer::findBatch() const {
    if (!m_text) return nullptr;
    // Remembered for the following glyphs of the same text; beginText clears it so that the next
    // text searches again.
    if (m_batch) return m_batch;
    for (render::RColor* colour = m_text->colorList; colour; colour = colour->nextInShape)
        if (colour->kind == render::RColor::kGreyGlyphs)
            if (auto* batch = dynamic_cast<MaravexGlyphBatch*>(colour->glyphBatch())) return m_batch = batch;
    return nullptr;
}

render::RColor* SMaravexRenderer::beginText(bool skip, bool reuse, Zunder::SRECT* outRect) {
    m_displayMode = 0;
    m_batch = nullptr;
    computeClipRect();
    // Written even when no fill is returned, so a caller can use beginText just to learn the
    // rectangle.
    if (outRect) *outRect = clipRect;
    if (skip || !m_text || !m_engine || clipRect.isEmpty()) return nullptr;
    if (reuse) {
        // An existing fill is returned without setting m_fill, so endText leaves it alone and does
        // not prepare it again.
        for (render::RColor* colour = m_text->colorList; colour; colour = colour->nextInShape)
            if (colour->kind == render::RColor::kGreyGlyphs && colour->glyphBatch()) return colour;
    }
    auto* batch = new (std::nothrow) MaravexGlyphBatch(m_engine, m_text->player);
    if (!batch) return nullptr;
    auto* fill = new (std::nothrow) render::RColor();
    if (!fill) {
        // The fill does not hold the batch yet, so it has to be deleted here.
        delete batch;
        return nullptr;
    }
    uint32_t highest = 0;
    for (render::RColor* colour = m_text->colorList; colour; colour = colour->nextInShape)
        highest = std::max(highest, colour->order & 0xFFFF);
    // One above the highest order in the list: fills with orders 1 and 4 give 5. Only the low 16
    // bits take part.
    fill->order = (highest + 1) & 0xFFFF;
    fill->setGlyphBatch(batch, false);
    // Put at the head of the list, where findBatch meets it before any older glyph fill.
    fill->nextInShape = m_text->colorList;
    m_text->colorList = fill;
    coreplayer::DisplayList* list = m_text->rasterTarget && m_text->rasterTarget->owner
                                        ? m_text->rasterTarget->owner
                                        : &m_text->player->displayList;
    // The fill shows only where edges carry it, so the whole clip rectangle is added as its shape,
    // using the clip matrix, which may differ from the text's matrix.
    coreplayer::addRectEdges(m_text->player, list, &m_text->edgeCache, clipRect, m_clipMatrix, fill);
    m_fill = fill;
    return fill;
}

// The fill is prepared once its glyphs are in: preparing places the batch.
void SMaravexRenderer::endText() {
    if (!m_fill || !m_text) return;
    if (render::RasterContext* rasterizer = m_text->getRasterContext()) m_fill->buildCache(rasterizer);
    // Must follow buildCache, which is the last point at which items made from faces can still be
    // rendered.
    if (auto* batch = dynamic_cast<MaravexGlyphBatch*>(m_fill->glyphBatch())) batch->forgetFaces();
    m_fill = nullptr;
}

void SMaravexRenderer::drawGlyph(const SCharacter& font, uint32_t code, uint32_t colour, int32_t height,
                                 float penX, float penY, bool measureOnly) {
    // Of font and face exactly one is passed to drawGlyphOf, and its tests of either pointer rely
    // on that.
    drawGlyphOf(&font, nullptr, code, colour, height, penX, penY, measureOnly);
}

void SMaravexRenderer::drawFaceGlyph(const MaravexFace& face, uint32_t glyph, uint32_t colour, int32_t height,
                                     float penX, float penY) {
    if (!face.font || !face.instance) return;
    drawGlyphOf(nullptr, &face, glyph, colour, height, penX, penY, false);
}

void SMaravexRenderer::drawGlyphOf(const SCharacter* font, const MaravexFace* face, uint32_t code,
                                   uint32_t colour, int32_t height, float penX, float penY,
                                   bool measureOnly) {
    if (!m_engine || !m_text) return;
    const coreplayer::ScriptPlayer* movie = font                ? maravexTextMovie(*m_text, *font)
                                            : m_text->character ? m_text->character->movie
                                                                : nullptr;
    if (!movie || (font && !font->movie)) return;
    coreplayer::CorePlayer* player = m_text->player;
    // Covers the search for the cutoffs and the use of the implicit glyph, which may belong to the
    // shared cache and must not vanish before its placement is computed.
    MaravexGlyphLock lock(player);
    const uint32_t rootVersion = maravexRootVersion(player);
    const uint32_t gridFit = gridFitType();
    const float glyphAngle = Maravex::settledAngle(gridFit, angle);
    const bool fontEngineFont = face || maravexFontEngineFont(*font);
    // May be null, for example when only measuring; the glyph is then still placed to fill in
    // lastScales, but nothing is added.
    MaravexGlyphBatch* batch = findBatch();

    // The cutoffs of the font's CSM entry at the text's pixel size and colour. The entry
    // comes from the font's own movie, whose table lives as long as the font does.
    const CSMFontEntry* entry =
        font ? Maravex::resolveFontCSMEntry(*m_engine, font->movie, *font)
             : Maravex::resolveCSMEntry(nullptr, m_engine->builtinTable, "", kCSMRegular, true, 1);
    if (!entry) return;
    // The height is in twips: 240 with a yScale of 1 gives 12 pixels.
    const float pixelSize = float(height) * yScale / float(coreplayer::kTwipsPerPixel);
    const TextRenderSettings* settings = m_text->textRenderSettings();
    const int32_t antiAliasOverride = Maravex::getAntiAliasOverride(movie);
    const uint32_t rgb = colour & 0xFFFFFF;
    LastRow& last = m_lastRow;
    // Neighbouring glyphs mostly share size, colour and settings, so the last row is reused while
    // every input matches. The entry and the settings are compared by address. Only the low 24
    // bits of the colour count, as the row is computed from those.
    if (!last.valid || last.pixelSize != pixelSize || last.entry != entry ||
        last.antiAliasOverride != antiAliasOverride || last.rgb != rgb || last.settings != settings) {
        last.row =
            Maravex::csmRowForGlyph(pixelSize, entry, &m_engine->builtinTable, true, antiAliasOverride,
                                    uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour), settings);
        last = {true, pixelSize, entry, antiAliasOverride, rgb, settings, last.row};
    }
    const CSMRow row = last.row;

    // Here x takes a and c while y takes b and d, whereas flattenOutline pairs a with b and c with
    // d. Values cannot be copied from one matrix to the other by name.
    float x = tx + penX * a + penY * c;
    float y = ty + penX * b + penY * d;
    // Settled before the pen is stored, because painting reuses the stored pen both for placement
    // and in the image cache key.
    Maravex::quantisePen(fontEngineFont, gridFit, Maravex::quantisedDegrees(glyphAngle), &x, &y);

    MaravexGlyphItem item;
    item.colour = colour;
    item.font = font;
    item.face = face;
    item.angle = glyphAngle;
    item.xScale = xScale;
    item.yScale = yScale;
    item.displayMode = uint8_t(m_displayMode);
    item.gridFit = uint8_t(gridFit);
    item.code = uint16_t(code);
    item.fontIdentity = face ? face->identity : Maravex::fontIdentity(const_cast<SCharacter&>(*font));
    item.penX = x;
    // Items count y upwards while the text's matrix counts it downwards.
    item.penY = -y;
    // Height 240 becomes 48. The value is clamped to 16 bits, so an enormous height saturates
    // instead of wrapping to a small size.
    item.quarterSize = uint16_t(std::clamp<long>(std::lrintf(float(height) / 5.0f), 0, 0xFFFF));

    // The placement (for its box and scales) from the implicit glyph.
    const GlyphRenderRequest request =
        maravexRequestOf(item, rootVersion, row.outsideCutoff, row.insideCutoff);
    bool owned = false;
    // Drawing asks to keep what it builds, so painting usually finds the same glyph in the cache
    // when its key matches.
    ImplicitGlyph* glyph = maravexImplicitGlyph(*m_engine, font, face, item.fontIdentity, code,
                                                maravexOutlineSize(item), true, &owned);
    if (!glyph) return;
    GlyphRenderAttributes attributes;
    GlyphPlacement placement;
    // No PlacementInfo is requested, since no image is made here. lastScales is updated even when
    // only measuring.
    Maravex::computeGlyphPlacement(&m_engine->context, glyph, request, &attributes, &placement, &lastScales,
                                   nullptr, rootVersion > 8);
    if (owned) Zunder::systemFree(glyph);
    if (measureOnly || !batch) return;
    // A first box from the row's plain cutoffs; renderGlyphItem replaces it once the image exists.
    item.xMin = placement.x0;
    item.xMax = placement.x0 + placement.width;
    item.yMin = int16_t(-(placement.y0 + placement.height));
    item.yMax = int16_t(-placement.y0);
    batch->addItem(item, row);
}

}  // namespace textclassic
