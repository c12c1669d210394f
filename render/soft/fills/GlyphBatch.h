#pragma once
// The kind data of a text fill (colour kinds 3 and 4): positioned coverage images of
// glyphs, which the text's bounding edges carry through the rasterizer. When a span of
// the fill is painted, the glyphs crossing the current row composite the text colour
// with their coverage into the span: one coverage byte per pixel for grey batches, three
// per pixel (one per colour channel) for sub-pixel batches.
//
// The text code fills the batch and names an image source that renders the images the
// records lack and takes them back. Images are rendered when the fill is prepared, on
// the thread that prepares it, so the painting threads only read the records; each
// painting thread prepares rows on its own copy (`cloneForThread`).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/geom/MATRIX.h"
#include "render/soft/raster/RGBI.h"

namespace render {

class BlockAllocator;
class GLDrawContext;
class GlyphBatch;
class MeshCacheEntry;
struct DrawState;

// Seven settings of the glyph renderer a glyph was drawn with; records are equal when
// every value is.
struct GlyphStyle {
    float fontSize = 16.0f;
    uint32_t colourType = 0;
    float insideCutoff = 0.5f;
    float outsideCutoff = -0.56f;
    float factor = 1.0f;
    float finalInsideCutoff = 0;
    float finalOutsideCutoff = 0;

    bool sameAs(const GlyphStyle& other) const;
};

struct GlyphBatchRecord {
    int32_t x = 0;          // left pixel of the image
    int32_t y = 0;          // the pen row, for the text code
    int32_t topRow = 0;     // first surface row of the image
    int32_t bottomRow = 0;  // one past its last row
    uint32_t colour = 0;    // 0xAARRGGBB, not premultiplied
    // The image: grey bytes, or sub-pixel words (top byte 0: red, green, blue coverages in
    // the low bytes; top byte n > 0: n + 1 pixels without coverage); rows bottom-up.
    void* image = nullptr;  // the source's handle
    uint16_t width = 0, height = 0;
    const uint8_t* pixels = nullptr;
    uint32_t sourceIndex = 0;  // the source's own record of the glyph
    uint16_t styleIndex = 0;
    uint8_t rendered = 0;
    uint8_t subpixelLayout = 0;  // 0 direct, 1 and 2 shifted by thirds
    uint8_t coverageMode = 0;    // 0 plain, else contrast- and gamma-corrected
    uint8_t luminanceClass = 1;  // 1 .. 7
};

// A glyph drawn as a shape rather than an image (the GPU path draws these).
struct GlyphOutlineRecord {
    uint8_t blue = 0, green = 0, red = 0, alpha = 0;
    const void* font = nullptr;
    int32_t glyphIndex = 0;
    Zunder::MATRIX matrix;
};

// Renders the images a batch's records lack and takes them back; it guards whatever
// it shares with other batches itself.
class GlyphImageSource {
public:
    virtual ~GlyphImageSource() = default;
    // Sets the record's image, size, pixels and position; an image of no size draws
    // nothing.
    virtual void renderImage(const GlyphBatch& batch, GlyphBatchRecord& record) = 0;
    virtual void releaseImage(GlyphBatchRecord& record) = 0;
    // Takes back the images of the records that have one, in order; a source that guards
    // its images with a lock takes it once for all of them.
    virtual void releaseEachImage(GlyphBatchRecord* records, size_t count) {
        for (size_t i = 0; i < count; ++i)
            if (records[i].image) releaseImage(records[i]);
    }
};

// 3 × red + 6 × green + blue: 1 below 255, 2 below 765, 3 below 1275, 4 below 1530,
// 5 below 1785, 6 below 2040, else 7.
uint8_t colourLuminanceClass(uint32_t argb);
// Contrast curve of a luminance class (1 .. 7) at a coverage: darker classes lower it.
uint8_t glyphContrastCurve(uint32_t luminanceClass, uint32_t coverage);
// round(255 × (i / 255)^1.8) and its inverse curve.
uint8_t glyphGammaIn(uint32_t value);
uint8_t glyphGammaOut(uint32_t value);

class GlyphBatch {
public:
    static constexpr int32_t kNoRow = 32767;
    static constexpr int32_t kBandNotSet = -32767;

    GlyphBatch();
    virtual ~GlyphBatch();
    GlyphBatch(const GlyphBatch&) = delete;
    GlyphBatch& operator=(const GlyphBatch&) = delete;

    void addGlyph(const GlyphBatchRecord& record, const GlyphStyle& style);
    // A batch that was painted starts again empty before the record joins it.
    void appendGlyph(const GlyphBatchRecord& record, uint16_t styleIndex);
    void addOutlineGlyph(const GlyphOutlineRecord& record);
    // Hands every image back to the source and empties the batch.
    void releaseImages();

    // Before the first paint: renders the missing images and sorts the glyphs by top row.
    void place();
    void prepareRow(int32_t row);
    // Composites the glyphs of the prepared row over [x0, x1) of `run` (premultiplied).
    // `opaqueTarget`: the run holds the target's opaque pixels (gamma-space blending).
    void compositeRow(int32_t x0, int32_t x1, RGBI* run, bool opaqueTarget);
    void compositeSubpixelRow(int32_t x0, int32_t x1, RGBI* run, bool opaqueTarget);
    // Whether every glyph is plain grey coverage (known once placed).
    bool plainGreyOnly() const { return shared().m_plainGreyOnly; }
    // As compositeRow over the 32-bit words 0xAARRGGBB of finished pixels, the pixel of
    // x0 at `words`; for a batch of plain grey glyphs only (nothing happens otherwise).
    void compositeRowWords(int32_t x0, int32_t x1, uint8_t* words);

    // A copy for one painting thread, in its arena: it shares the glyphs and keeps its
    // own row state. Null when the arena has no room.
    GlyphBatch* cloneForThread(BlockAllocator& arena) const;

    // The GPU road: the missing images rendered, then every image with pixels drawn at
    // its place in its colour through the drawing context's glyph program, from one atlas
    // texture the batch keeps in the context's mesh cache until its glyphs change. Grey
    // images only (sub-pixel batches are never made for the GPU). False when the atlas
    // cannot be drawn.
    bool drawOnGPU(GLDrawContext& gpu, const DrawState& state);

    const std::vector<GlyphBatchRecord>& glyphs() const { return shared().m_glyphs; }
    const std::vector<GlyphStyle>& styles() const { return shared().m_styles; }
    const std::vector<GlyphOutlineRecord>& outlines() const { return m_outlines; }
    bool placed() const { return m_placed; }

    // Renders and takes back the images, under its own lock.
    GlyphImageSource* imageSource = nullptr;

private:
    struct RowEntry {
        int32_t key;
        const GlyphBatchRecord* glyph;
    };
    struct ThreadCopyTag {};
    GlyphBatch(ThreadCopyTag, const GlyphBatch& shared, BlockAllocator& arena);
    const GlyphBatch& shared() const { return m_shared ? *m_shared : *this; }
    void restartRows();
    bool growRows();
    bool mergeStartedGlyphs(int32_t row, int32_t started);
    // Room for the list of glyphs crossing the band; false when it cannot be made.
    bool reserveActive(int32_t count);
    // A 32-bit pixel in memory, at any alignment.
    struct PixelWord {
        uint8_t bytes[4];
    };
    int32_t firstRowEntryFor(int32_t x0);
    template <typename Pixel>
    void compositeListedRow(int32_t x0, int32_t x1, Pixel* run, bool opaqueTarget, bool subpixel);
    // The plain blends of one text colour over one destination pixel, by coverage: text
    // over a plain background meets the same destination pixel again and again.
    // After enough hits on one destination every coverage's blend is made at once, and
    // the hits only look the blend up.
    struct PlainBlendMemo {
        uint32_t colour = 0;  // the last text colour seen, and its premultiplied lanes
        bool colourKnown = false;
        bool complete = false;  // every coverage of 1 .. 255 is known
        RGBI textLanes;
        uint64_t text = ~uint64_t(0);
        uint64_t destination = 0;
        uint32_t misses = 0;
        uint32_t hits = 0;
        uint64_t known[4] = {};
        RGBI blended[256];
        // Once complete: the destination and the blends as words, when the destination is
        // a finished pixel.
        bool wordsComplete = false;
        uint32_t destinationWord = 0;
        uint32_t blendedWords[256];
    };
    void compositeGlyphRow(const GlyphBatchRecord& glyph, int32_t row, int32_t x0, int32_t x1, RGBI* run,
                           bool opaqueTarget, bool subpixel);
    PlainBlendMemo* plainBlends();
    RGBI plainText(PlainBlendMemo* memo, uint32_t colour);
    void blendPlainPixel(PlainBlendMemo* memo, RGBI& pixel, int32_t coverage, const RGBI& text);
    template <typename Pixel>
    void compositePlainGreyRow(const GlyphBatchRecord& glyph, int32_t row, int32_t x0, int32_t x1, Pixel* run,
                               PlainBlendMemo* memo, const RGBI& text);
    static void forgetGpuImages(void* batch, MeshCacheEntry* atlas);
    void dropGpuImages();

    const GlyphBatch* m_shared = nullptr;
    BlockAllocator* m_arena = nullptr;
    std::vector<GlyphBatchRecord> m_glyphs;
    std::vector<int32_t> m_sortOrder;  // glyph indices by top row
    std::vector<GlyphStyle> m_styles;
    std::vector<GlyphOutlineRecord> m_outlines;
    // Made at the first plain blend, in the arena for a thread's copy.
    PlainBlendMemo* m_plainBlends = nullptr;
    bool m_placed = false;
    bool m_plainGreyOnly = false;
    int32_t m_sortCursor = 0;
    int32_t m_currentRow = kNoRow, m_rowLow = kBandNotSet, m_rowHigh = kBandNotSet;
    int32_t m_rowCursor = 0;
    int32_t m_rowSpanX = 0;
    int32_t m_rowCount = 0, m_rowCapacity = 0;
    RowEntry* m_rows = nullptr;
    // The list holds every glyph with an image crossing its band, made from the tracked
    // glyphs, so the next band can be merged into it.
    bool m_rowsKept = false;
    // The started glyphs that had not ended at the last band, in sort order (this copy's
    // own, in the arena for a thread's copy).
    const GlyphBatchRecord** m_active = nullptr;
    int32_t m_activeCount = 0, m_activeCapacity = 0;
    // The images' atlas in a GPU drawing context's mesh cache, null while there is none.
    MeshCacheEntry* m_gpuImages = nullptr;
};

}  // namespace render
