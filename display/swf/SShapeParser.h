#pragma once
// The reader of shape records. Shapes are not converted when their tags load: every
// consumer (drawing, bounds, hit tests) reads the records again through this parser,
// which turns style records into the rasterizer's fill colours and shape records into
// quadratic edges in device coordinates (the object matrix applied).
//
// Errors follow the reader's one rule: malformed data (an unknown fill type, a style
// index out of range, a record that runs past the shape's data) sets the sticky
// `overrun` flag, and callers stop at the first record that leaves it set. Reads are
// bounded by the shape's own data, not only by the movie buffer, so a truncated record
// never reads the following tag.
//
// Colour numbers: the first style of the current arrays is numbered `colorBase` + 1;
// a new-styles record advances `colorBase` by the old fill and line counts, so numbers
// stay unique within one shape and later styles paint above earlier ones.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "base/geom/CURVE.h"
#include "base/geom/ColorTransform.h"
#include "base/geom/MATRIX.h"
#include "display/swf/SParser.h"

namespace render {
class RColor;
class RasterContext;
struct BitmapFillData;
struct GradientRecord;
struct REdgeChainBox;
}  // namespace render

namespace coreplayer {

class CorePlayer;
class DisplayList;
struct KeptGlyphShape;
struct KeptGlyphShapes;
class ScriptPlayer;
struct SObject;
struct Scale9Mapping;

// Writes the fill's 16.16 inverse: device pixels back to bitmap pixels, where the fill's
// matrix takes bitmap pixels to shape twips and `toDevice` takes those to the raster
// context's AA units (the context's AA scale is divided out); `extra` comes before `toDevice`,
// or after it with bit 0 of `flags`.
void setBitmapFillInverse(render::BitmapFillData& fill, const Zunder::MATRIX* extra, uint32_t flags,
                          const Zunder::MATRIX& toDevice, const render::RasterContext* rasterContext);

// A gradient fill of `record`'s stops through `colorTransform`, painted translucent
// (blend mode 1) when the transform lowers alpha. The header bits of the shape's fill:
// spread in bits 2-3 of `spreadAndInterpolation`, interpolation in bits 0-1; `focal`
// the 9-bit focal value.
void setGradientFillColour(render::RColor* colour, const Zunder::ColorTransform& colorTransform, bool linear,
                           uint8_t spreadAndInterpolation, int32_t focal,
                           const Zunder::MATRIX& gradientMatrix, const render::GradientRecord& record);
// The gradient's sampling inverse: its matrix (gradient square to shape twips, the
// translation scaled by 256, or 255 for reflect and repeat) composed with `toDevice`
// (and `extra` before it, or after it with bit 0 of `flags`), the AA scale divided out.
void setGradientFillInverse(render::RColor* colour, const Zunder::MATRIX* extra, uint32_t flags,
                            const Zunder::MATRIX& toDevice, const render::RasterContext* rasterContext,
                            const Zunder::ContentVersionSource* player);

class SShapeParser : public SParser {
public:
    static constexpr int kInlineFills = 256;
    static constexpr int kInlineLines = 128;
    // What getEdge answers for the end record; any other non-edge record answers its flags.
    static constexpr int32_t kEndRecord = 128;
    static constexpr uint32_t kMoveTo = 0x01, kFill0 = 0x02, kFill1 = 0x04, kLineStyle = 0x08,
                              kNewStyles = 0x10;
    // The fill of a bitmap id that names no drawable bitmap.
    static constexpr uint32_t kMissingBitmapColour = 0xFFFF0000;

    struct LineStyle {
        render::RColor* colour = nullptr;
        uint16_t width = 0;
        uint16_t miterFactor = 768;
        uint16_t flags = 0;
    };

    // Reads `length` bytes of the movie's buffer from `startPos`; a start outside the
    // buffer reports the movie as failed.
    SShapeParser(ScriptPlayer* movie, DisplayList* displayList, int32_t startPos, int32_t length,
                 const Zunder::MATRIX& objectMatrix);
    ~SShapeParser();
    SShapeParser(const SShapeParser&) = delete;
    SShapeParser& operator=(const SShapeParser&) = delete;

    bool getStyles();
    // The morph arrays: every start and end value blended at `morphRatio`.
    bool getMorphStyles();
    // One record: 0 for an edge (out holds start, control and anchor in device
    // coordinates; a straight edge's control is its midpoint), the flags of a style or
    // move record after applying them, kEndRecord for the end. `unmapped`, when given,
    // receives an edge through the object matrix alone, where no scale-9 mapping puts it.
    int32_t getEdge(Zunder::CURVE& out, Zunder::CURVE* unmapped = nullptr);
    uint32_t getColor();
    void buildFillMatrix(render::RColor* colour, bool prepare, const Zunder::MATRIX* extra, uint32_t flags);
    // With makeClip every fill slot gets one clip colour; every line slot loses its colour.
    void makeClipFills(bool makeClip);
    // Glyph mode: the one fill every glyph edge takes, a colour the caller owns (the text
    // colour or a mask layer's clip colour), kept as it is for hit tests and mask layers.
    void useGlyphFill(render::RColor* colour) {
        m_fills[1] = colour;
        m_fillCount = 1;
        m_lineCount = 0;
        m_glyphMode = true;
    }
    // The settings a shape or morph character's records are read with: alpha colours,
    // the line-style version, smoothing under a movie clip and the winding rule.
    void configureFor(const SObject& object);
    // Reads the whole shape into the object's edge and colour lists.
    void buildEdges(SObject* object, bool withStyles, bool hitTest);
    // Glyph mode: reads the glyph's records into `outline`, in the font's units; true
    // (and the outline kept) when they end cleanly without styles of their own, in at
    // most `mostRecords` records.
    bool readGlyphShape(KeptGlyphShape& outline, size_t mostRecords);
    // Glyph mode: the edges of a kept outline, each point mapped through `toDevice`, go
    // to the object's edge list in `fill` exactly as reading the records would put them.
    // They are split once per mapping and kept with the outline (within the font's
    // budget in `shapes`), then moved to each place the glyph is drawn at; a moved
    // placement's bounds grow `cacheBox` (when given) without a walk of its edges.
    static void addKeptGlyphEdges(SObject* object, CorePlayer* player, DisplayList* displayList,
                                  KeptGlyphShapes& shapes, KeptGlyphShape& outline,
                                  const Zunder::MATRIX& toDevice, render::RColor* fill,
                                  render::REdgeChainBox* cacheBox = nullptr);
    // Reads a morph character's start and end records together into the object's lists,
    // each point blended at `morphRatio`. The end shape must pair every start edge with
    // an edge of its own; one that does not, or an end offset outside the data, is
    // malformed and leaves the object's lists empty.
    void buildMorphEdges(SObject* object, bool hitTest);

    // Steps a morph character's start and end records together, each edge blended at the
    // start parser's `morphRatio` (in twips and then mapped, under a scale-9 mapping):
    // `begin` reads the end shape's offset and the morph
    // styles (false when either is malformed), then `next` answers as getEdge does, the
    // end record once both shapes end. An edge without its pair in the other shape is
    // malformed: it sets the start parser's `overrun` and ends the walk.
    class MorphRecords {
    public:
        explicit MorphRecords(SShapeParser& start) : m_start(start) {}
        bool begin();
        int32_t next(Zunder::CURVE& curve, Zunder::CURVE* unmapped = nullptr);

    private:
        int32_t nextEndEdge(Zunder::CURVE& curve);

        SShapeParser& m_start;
        std::unique_ptr<SShapeParser> m_end;
    };

    int32_t fillCount() const { return m_fillCount; }
    int32_t lineCount() const { return m_lineCount; }
    render::RColor* fill(int index) const { return m_fills[index]; }
    const LineStyle& line(int index) const { return m_lines[index]; }
    int32_t antialiasScale() const { return m_antialiasScale; }
    // The scale of the target drawn for, when it is not the list's stage surface.
    void setAntialiasScale(int32_t scale) { m_antialiasScale = scale; }
    // True when a read went past the shape's data.
    bool pastEnd() const { return pos - bitCount / 8 > tagEnd; }
    // The one rule for every branch that reads: a read past the data sets `overrun`.
    // True while no read went past it and nothing set the flag.
    bool withinData() {
        if (pastEnd()) overrun = 1;
        return !overrun;
    }

    ScriptPlayer* movie;
    DisplayList* displayList;
    CorePlayer* player;
    // Created colours are linked at the head of this list through `nextInShape`.
    render::RColor** colourList = &m_ownColours;
    render::RasterContext* rasterContext = nullptr;
    Zunder::MATRIX objectMatrix;
    // When set, points and line widths go through this mapping instead of the matrix.
    const Scale9Mapping* scale9 = nullptr;
    // When set, every bitmap fill whose bitmap exists is listed with its character id.
    std::vector<std::pair<const render::RColor*, uint16_t>>* bitmapFillIds = nullptr;
    Zunder::ColorTransform colorTransform;
    int32_t colorBase = 0;
    bool hasAlpha = false;
    bool forceSmoothing = false;
    bool prepareColours = true;
    bool lenient = false;
    // Edges take the non-zero winding rule of the DefineShape4 flags instead of
    // even-odd.
    bool useWindingRule = false;
    bool isMaskLayer = false;
    int lineStyleVersion = 0;
    int32_t fillBits = 0;
    int32_t lineBits = 0;
    Zunder::SPOINT currentPoint{0, 0};
    // The last curved edge's control point, in the shape's twips.
    Zunder::SPOINT controlPoint{0, 0};
    Zunder::SPOINT lastDevicePoint{0, 0};
    int32_t currentFill0 = 0;
    int32_t currentFill1 = 0;
    int32_t currentLine = 0;
    // 16.16: 0 draws a morph's start, 0x10000 its end.
    int32_t morphRatio = 0;

private:
    bool readStyleArrays(bool morph);
    bool readFillStyle(render::RColor* colour);
    bool readMorphFillStyle(render::RColor* colour);
    void setGradientFill(render::RColor* colour, uint8_t type, uint8_t header,
                         const Zunder::MATRIX& gradientMatrix, const render::GradientRecord& record,
                         int32_t focal);
    void setMissingBitmapFill(render::RColor* colour);
    void setBitmapFill(render::RColor* colour, uint8_t type, uint16_t id, const Zunder::MATRIX& bitmapMatrix);
    void setBitmapInverse(render::BitmapFillData& fill, const Zunder::MATRIX* extra, uint32_t flags);
    void setSolidFill(render::RColor* colour, uint32_t argb);
    bool readLineStyles(bool morph);
    // The record walk both builds share; `nextRecord` answers as getEdge does.
    template <typename NextRecord>
    void walkRecords(SObject* object, bool hitTest, NextRecord nextRecord);
    // Completes the fills whose matrices wait for the walk under a scale-9 mapping: a
    // gradient or bitmap fill is stretched from where the object matrix alone puts its
    // area (extent 0) onto where the mapping draws it (extent 1). `extentsInShapeSpace`:
    // the extents were taken back through the inverse object matrix.
    void fitFillsToGrid(bool extentsInShapeSpace);
    render::RColor* newColour(int32_t number);
    int32_t lineWidthFor(int32_t width, uint16_t styleFlags) const;
    void freeHeapArrays();
    void checkStyleIndex(int32_t& index, int32_t count);
    Zunder::SPOINT toDevice(Zunder::SPOINT twips) const;
    // Through the scale-9 mapping or the object matrix, whatever `toDevice` answers.
    Zunder::SPOINT mapPoint(Zunder::SPOINT twips) const;

    render::RColor* m_ownColours = nullptr;
    // Fill colours read under a scale-9 mapping, their matrices left for fitFillsToGrid.
    std::vector<render::RColor*> m_gridFills;
    bool m_glyphMode = false;
    // Edges come out in the shape's twips: a morph under a scale-9 mapping blends its two
    // shapes there and maps the blend, as the mapping is not linear.
    bool m_pointsInTwips = false;
    int32_t m_antialiasScale = 4;
    int32_t m_fillCount = 0;
    int32_t m_lineCount = 0;
    render::RColor* m_inlineFills[kInlineFills] = {};
    LineStyle m_inlineLines[kInlineLines] = {};
    render::RColor** m_fills = m_inlineFills;
    LineStyle* m_lines = m_inlineLines;
};

}  // namespace coreplayer
