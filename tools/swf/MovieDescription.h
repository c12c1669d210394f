#pragma once

// A movie as the writer takes it: the header's fields and the tags of every
// frame, in the order they are written. Definitions (shapes, morph shapes,
// bitmaps, sprites) sit among a frame's tags like any other tag, so a description says
// exactly where each one lands in the file. Coordinates are twips throughout.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "tools/swf/Records.h"

namespace swfwriter {

enum class Compression { None, Zlib, Lzma };  // signatures FWS, CWS, ZWS

enum class FillKind : uint8_t {
    Solid = 0x00,
    LinearGradient = 0x10,
    RadialGradient = 0x12,
    FocalGradient = 0x13,
    RepeatingBitmap = 0x40,
    ClippedBitmap = 0x41,
    RepeatingBitmapNotSmoothed = 0x42,
    ClippedBitmapNotSmoothed = 0x43,
};

bool isGradient(FillKind kind);
bool isBitmap(FillKind kind);

struct GradientStop {
    uint8_t ratio = 0;
    Rgba color;
};

struct FillStyle {
    FillKind kind = FillKind::Solid;
    Rgba color;              // solid
    Matrix matrix;           // gradient square or bitmap pixels to shape twips
    uint8_t spreadMode = 0;  // 0 pad, 1 reflect, 2 repeat
    uint8_t interpolationMode = 0;
    std::vector<GradientStop> stops;  // at most 15
    int16_t focalPoint = 0;           // 8.8, focal gradients only
    uint16_t bitmapId = 0;
};

// The fields a wide line style adds to width and colour.
struct StrokeOptions {
    uint8_t startCap = 0, endCap = 0;  // 0 round, 1 none, 2 square
    uint8_t join = 0;                  // 0 round, 1 bevel, 2 miter
    uint16_t miterLimit = 0x300;       // 8.8, written with a miter join only
    bool noHorizontalScale = false, noVerticalScale = false;
    bool pixelHinting = false, noClose = false;
};

struct LineStyle {
    uint16_t width = 20;
    Rgba color;
    StrokeOptions stroke;           // DefineShape4 only
    std::optional<FillStyle> fill;  // DefineShape4 only; replaces the colour
};

struct StyleArrays {
    std::vector<FillStyle> fills;
    std::vector<LineStyle> lines;
};

// How DefineShape4 writes the flags of its line styles: in two bytes, or in
// the one-byte form, whose end cap is its start cap and which has no no-close
// flag.
enum class LineFlagsForm { TwoBytes, OneByte };

// A non-edge record: any of the five changes, absent ones left out.
struct StyleChange {
    std::optional<uint32_t> fill0, fill1, line;
    std::optional<StyleArrays> newStyles;
    bool move = false;
    int32_t moveX = 0, moveY = 0;  // absolute
};

// An edge to an absolute point; a curve has an absolute control point.
struct Edge {
    bool curved = false;
    int32_t controlX = 0, controlY = 0;
    int32_t x = 0, y = 0;
};

using ShapeRecord = std::variant<StyleChange, Edge>;

// The path API builds the records: style selections and a move that follow
// one another become one record.
struct ShapePath {
    std::vector<ShapeRecord> records;

    ShapePath& moveTo(int32_t x, int32_t y);
    ShapePath& lineTo(int32_t x, int32_t y);
    ShapePath& curveTo(int32_t controlX, int32_t controlY, int32_t x, int32_t y);
    ShapePath& fill0(uint32_t index);
    ShapePath& fill1(uint32_t index);
    ShapePath& line(uint32_t index);
    ShapePath& newStyles(StyleArrays styles);

private:
    StyleChange& openStyleChange();
};

struct Shape {
    uint16_t id = 0;
    int version = 1;  // DefineShape, 2, 3 or 4
    StyleArrays styles;
    ShapePath path;
    std::optional<Rect> bounds;                         // computed from the path when absent
    std::optional<Rect> edgeBounds;                     // version 4
    LineFlagsForm lineFlags = LineFlagsForm::TwoBytes;  // version 4
    bool nonZeroWinding = false;                        // version 4: fills take the non-zero rule
};

struct MorphGradientStop {
    uint8_t startRatio = 0;
    Rgba startColor;
    uint8_t endRatio = 0;
    Rgba endColor;
};

struct MorphFillStyle {
    FillKind kind = FillKind::Solid;
    Rgba startColor, endColor;
    Matrix startMatrix, endMatrix;
    uint8_t spreadMode = 0, interpolationMode = 0;
    std::vector<MorphGradientStop> stops;
    int16_t startFocalPoint = 0, endFocalPoint = 0;
    uint16_t bitmapId = 0;
};

struct MorphLineStyle {
    uint16_t startWidth = 20, endWidth = 20;
    Rgba startColor, endColor;
    StrokeOptions stroke;                // DefineMorphShape2 only
    std::optional<MorphFillStyle> fill;  // DefineMorphShape2 only
};

// The end path holds the same edges as the start path, moved; its style
// changes may only move.
struct MorphShape {
    uint16_t id = 0;
    int version = 1;  // DefineMorphShape or 2
    std::vector<MorphFillStyle> fills;
    std::vector<MorphLineStyle> lines;
    ShapePath startPath, endPath;
    std::optional<Rect> startBounds, endBounds;
};

struct Filter {
    enum class Kind {
        DropShadow,
        Blur,
        Glow,
        Bevel,
        GradientGlow,
        Convolution,
        ColorMatrix,
        GradientBevel,
        Raw
    } kind = Kind::Blur;
    Rgba color;                                // shadow and glow; a bevel's highlight; convolution
    Rgba shadowColor;                          // bevel only
    int32_t blurX = 0x40000, blurY = 0x40000;  // 16.16
    int32_t angle = 0, distance = 0;           // 16.16, shadow, bevel and gradients
    uint16_t strength = 0x100;                 // 8.8
    bool inner = false, knockout = false, compositeSource = true;
    bool onTop = false;  // bevels and the gradient glow
    uint8_t passes = 1;  // five bits; four for bevels and gradients
    // Gradient glow and bevel: the stops, one ratio per colour.
    std::vector<Rgba> gradientColors;
    std::vector<uint8_t> gradientRatios;
    // Convolution: columns x rows coefficients, row by row.
    uint8_t matrixX = 0, matrixY = 0;
    float divisor = 1.0f, bias = 0.0f;
    std::vector<float> kernel;
    bool clamp = true, preserveAlpha = true;
    std::array<float, 20> colorMatrix{};
    uint8_t rawId = 0;  // Raw: the filter id and its record as bytes
    std::vector<uint8_t> rawRecord;
};

struct ClipActionRecord {
    uint32_t events = 0;
    std::optional<uint8_t> keyCode;  // with the key-press event
    std::vector<uint8_t> actions;
};

struct PlaceObject {
    int version = 2;  // PlaceObject, 2, 3 or 4
    bool move = false;
    uint16_t depth = 1;
    std::optional<uint16_t> characterId;
    std::optional<std::string> className;
    bool hasImage = false;
    std::optional<Matrix> matrix;
    std::optional<ColorTransform> colorTransform;
    std::optional<uint16_t> ratio;
    std::optional<std::string> name;
    std::optional<uint16_t> clipDepth;
    std::optional<std::vector<Filter>> filters;
    std::optional<uint8_t> blendMode;
    std::optional<uint8_t> cacheAsBitmap;
    std::optional<uint8_t> visible;
    std::optional<Rgba> opaqueBackground;
    std::optional<std::vector<ClipActionRecord>> clipActions;
    std::vector<uint8_t> metadata;  // PlaceObject4: the bytes after every field
};

// With a character id it is a RemoveObject, without one a RemoveObject2.
struct RemoveObject {
    uint16_t depth = 1;
    std::optional<uint16_t> characterId;
};

struct BackgroundColor {
    Rgba color;
};

// The scale-9 grid of a sprite or button character, in its local twips.
struct ScalingGrid {
    uint16_t characterId = 0;
    Rect grid;
};

// A script block that names a compiled block record: the 24-byte stub of a
// version word 0 and the record's identifier. Without the flags and name it is
// the older tag.
struct DoAbc {
    bool withFlagsAndName = true;
    uint32_t flags = 0;
    std::string name;
    std::array<uint8_t, 20> identifier{};
};

struct SymbolClass {
    std::vector<std::pair<uint16_t, std::string>> symbols;
};

// A lossless bitmap, row by row from the top, stored through zlib. The first version
// keeps no alpha; the second keeps it, with the colour channels stored premultiplied
// by it. Format 5 stores `pixels` as 32-bit words; format 4 as 5-5-5 words (the top
// five bits of each channel); format 3 as `indices` into `palette`, whose entries are
// written as they are (red, green, blue and, in the second version, alpha). Rows are
// padded to whole 32-bit words.
struct Bitmap {
    uint16_t id = 0;
    int version = 2;  // DefineBitsLossless or 2
    uint8_t format = 5;
    uint16_t width = 0, height = 0;
    std::vector<Rgba> pixels;
    std::vector<Rgba> palette;
    std::vector<uint8_t> indices;
};

// An image tag holding JPEG (or other image) bytes: DefineBits (6, the movie's
// JpegTables hold its tables), DefineBitsJPEG2 (21), DefineBitsJPEG3 (35) and
// DefineBitsJPEG4 (90, with `deblocking`). The last two carry the alpha plane after the
// image, one byte per pixel stored through zlib; `alphaStream`, when set, is written
// instead as it is.
struct ImageTag {
    uint16_t id = 0;
    uint16_t code = 21;
    std::vector<uint8_t> image;
    std::vector<uint8_t> alpha;
    std::optional<std::vector<uint8_t>> alphaStream;
    uint16_t deblocking = 0;
};

// The movie's shared JPEG tables (tag 8).
struct JpegTables {
    std::vector<uint8_t> tables;
};

// A second- or third-form font: each glyph's outline (a path in the font's em square,
// 1024 units for the second form and 20480 for the third, y down from the baseline,
// filled by fill style 1 on its fill-0 side), its code and its layout. A glyph with no
// records is written as the empty shape. Offsets and codes are written wide when asked
// (or when the codes need it).
struct Font {
    struct Glyph {
        uint16_t code = 0;
        int16_t advance = 0;
        Rect bounds;
        ShapePath outline;
    };
    struct Layout {
        int16_t ascent = 0, descent = 0, leading = 0;
        std::vector<std::tuple<uint16_t, uint16_t, int16_t>> kerning;  // first code, second code, adjustment
    };
    uint16_t id = 0;
    int version = 3;  // DefineFont (glyph shapes only, with its FontInfo), DefineFont2 or 3
    std::string name;
    bool bold = false, italic = false, wideOffsets = false, wideCodes = false;
    std::vector<Glyph> glyphs;
    std::optional<Layout> layout;
    int32_t emSquare() const { return version == 3 ? 20480 : 1024; }
};

// A fourth-form font: an OpenType font's bytes (CFF outlines) as the text engine opens
// them, or only a name and style when `data` is empty.
struct Font4 {
    uint16_t id = 0;
    std::string name;
    bool bold = false, italic = false;
    std::vector<uint8_t> data;
};

// The anti-aliasing settings of a text or edit text character: the renderer (0 normal,
// 1 advanced), the grid fit (0 none, 1 pixel, 2 sub-pixel), thickness and sharpness.
struct CsmTextSettings {
    uint16_t textId = 0;
    uint8_t renderer = 1;
    uint8_t gridFit = 0;
    float thickness = 0, sharpness = 0;
};

// The name, style and code table of a font (DefineFontInfo, or DefineFontInfo2 with
// its language byte when `second`); codes are written wide when asked or needed.
struct FontInfo {
    uint16_t fontId = 0;
    std::string name;
    bool bold = false, italic = false, wideCodes = false;
    bool second = false;
    uint8_t language = 1;
    std::vector<uint16_t> codes;
    // Flag bits written beside the style bits: 0x08 ANSI, 0x10 Shift-JIS, 0x20 small text.
    uint8_t moreFlags = 0;
};

// One record of a static text: the changes it makes (font with height, colour, x and
// y in text space), then its glyphs as (index in the font, advance in twips).
struct TextRecord {
    std::optional<uint16_t> fontId;
    uint16_t height = 0;  // with the font
    std::optional<Rgba> color;
    std::optional<int16_t> x, y;
    std::vector<std::pair<uint32_t, int32_t>> glyphs;
};

// DefineText, or DefineText2 (RGBA colours) with version 2. The glyph and advance
// field widths are the fewest that hold every entry.
struct Text {
    uint16_t id = 0;
    int version = 1;
    Rect bounds;
    Matrix matrix;
    std::vector<TextRecord> records;
};

// The alignment zones of a font, one record per glyph in code-table order; each entry
// is one 32-bit zone.
struct FontAlignZones {
    struct Record {
        std::vector<uint32_t> entries;
        uint8_t mask = 3;
    };
    uint16_t fontId = 0;
    uint8_t csmHint = 0;  // 0 thin, 1 medium, 2 thick
    std::vector<Record> records;
};

// One record of a button's state pictures: the states it shows in (bits 0-3: up, over,
// down, hit test), the character and depth, and the placement fields. The colour
// transform is written in the second button form only; the first keeps its colour
// transforms in a ButtonCxform tag.
struct ButtonRecord {
    uint8_t states = 0;
    uint16_t characterId = 0;
    uint16_t depth = 1;
    Matrix matrix;
    ColorTransform colorTransform;
    std::optional<uint8_t> blendMode;  // second form only
};

// The actions of the second button form, run on the transitions whose bits `conditions`
// sets.
struct ButtonCondition {
    uint16_t conditions = 0;
    std::vector<uint8_t> actions;
};

// DefineButton (version 1: `actions` runs on release) or DefineButton2 (version 2:
// `trackAsMenu` and the condition records).
struct Button {
    uint16_t id = 0;
    int version = 2;
    bool trackAsMenu = false;
    std::vector<ButtonRecord> records;
    std::vector<uint8_t> actions;
    std::vector<ButtonCondition> conditions;
};

// The colour transforms of a first-form button, one for each of its records in order.
struct ButtonCxform {
    uint16_t buttonId = 0;
    std::vector<ColorTransform> transforms;
};

// The sounds of a button's four transitions (to up from over, to over from up, to down,
// back to over); an id of 0 plays nothing, another carries an empty sound-info record.
struct ButtonSound {
    uint16_t buttonId = 0;
    std::array<uint16_t, 4> soundIds{};
};

// An event sound (tag 14): the flags byte (codec in bits 4-7, rate index in bits 2-3,
// 16-bit in bit 1, stereo in bit 0), its frame count and its encoded bytes; MP3 data
// starts with its seek-samples word.
struct DefineSound {
    uint16_t id = 0;
    uint8_t format = 0;
    uint32_t sampleCount = 0;
    std::vector<uint8_t> data;
};

// Starts a sound on the timeline (tag 15) with the optional fields of its sound-info
// record; envelope points are (44.1 kHz position, left level, right level).
struct StartSound {
    struct EnvelopePoint {
        uint32_t position = 0;
        uint16_t leftLevel = 32768, rightLevel = 32768;
    };
    uint16_t id = 0;
    uint8_t syncFlags = 0;  // bit 0 no multiple, bit 1 stop
    std::optional<uint32_t> inPoint, outPoint;
    std::optional<uint16_t> loops;
    std::vector<EnvelopePoint> envelope;
};

// The head of a timeline's streaming sound (tag 18, or 45 with `second`): the playback
// and stream format bytes (as DefineSound's flags), the frames of sound per movie frame
// and, for an MP3 stream, the latency seek.
struct SoundStreamHead {
    uint8_t playbackFormat = 0;
    uint8_t streamFormat = 0;
    uint16_t samplesPerFrame = 0;
    int16_t latencySeek = 0;
    bool second = false;
};

// One frame's block of a timeline's streaming sound (tag 19), its bytes as they are.
struct SoundStreamBlock {
    std::vector<uint8_t> data;
};

// A text field character (tag 37): its bounds and, after the flags word, each optional
// group whose value is given, with the flag bit of the group set for it; `flags` holds
// the bits that have no group of their own.
struct EditText {
    struct Layout {
        uint8_t align = 0;
        uint16_t leftMargin = 0, rightMargin = 0;
        int16_t indent = 0, leading = 0;
    };
    uint16_t id = 0;
    Rect bounds;
    uint16_t flags = 0;
    std::optional<std::pair<uint16_t, uint16_t>> font;  // font id, height in twips
    std::optional<std::pair<std::string, uint16_t>> fontClass;
    std::optional<Rgba> color;
    std::optional<uint16_t> maxChars;
    std::optional<Layout> layout;
    std::string variableName;
    std::optional<std::string> initialText;
};

struct Frame;

struct Sprite {
    uint16_t id = 0;
    std::vector<Frame> frames;
};

// One tag of a frame. Its copies, moves and destruction are compiled once, in
// MovieDescription.cpp: inline, each source that builds a movie compiled them for all
// the alternatives again.
struct Tag : std::variant<Shape, MorphShape, Bitmap, Sprite, PlaceObject, RemoveObject, BackgroundColor,
                          DoAbc, SymbolClass, Font, FontInfo, Text, EditText, FontAlignZones, Button,
                          ButtonCxform, ButtonSound, ImageTag, JpegTables, DefineSound, StartSound,
                          SoundStreamHead, SoundStreamBlock, ScalingGrid, Font4, CsmTextSettings> {
    using variant::variant;
    using variant::operator=;
    Tag(const Tag& other);
    Tag(Tag&& other) noexcept;
    Tag& operator=(const Tag& other);
    Tag& operator=(Tag&& other) noexcept;
    ~Tag();
};

struct Frame {
    std::optional<std::string> label;
    std::vector<Tag> tags;
};

struct SceneEntry {
    uint32_t frameOffset = 0;
    std::string name;
};

struct MovieDescription {
    int version = 10;
    Compression compression = Compression::None;
    Rect frameSize{0, 550 * 20, 0, 400 * 20};
    uint16_t frameRate = 24 * 256;  // 8.8 frames per second
    std::optional<uint32_t> fileAttributes;
    // With scenes, the main timeline opens with its scene and label table.
    std::vector<SceneEntry> scenes;
    std::vector<Frame> frames;
};

}  // namespace swfwriter
