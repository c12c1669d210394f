#pragma once
// The GPU renderer's reader of shape characters: decodes the style arrays and shape
// records of a shape tag body and drives a `ShapePathSink`, so the tessellator never
// sees the movie's encodings. Each run of records that shares one set of style arrays
// (a style group) becomes one `ShapeMesh`, and the meshes of a shape are collected in a
// `ShapeMeshGroup`.
//
// A style-change record that brings new style arrays ends its group. Its pen position
// carries over to the next group (its MoveTo when it has one, else where the pen
// stood), and the next group starts with no style selected, as the software reader
// draws the same records; the style indices of such a record are read and dropped.
//
// Any style that cannot be read, an allocation failure or a read past the shape's data
// fails the whole read: the result is null, nothing half-built is returned and the
// shape is not drawn by the GPU renderer.

#include <cstdint>
#include <memory>
#include <vector>

#include "render/gpu/tess/FillStyle.h"
#include "render/gpu/tess/LineStyle.h"

namespace coreplayer {
struct SParser;
}

namespace render {

class MorphMeshGroup;
class MorphPathSink;
class ShapeMesh;
class ShapeMeshGroup;
class ShapePathSink;
class TextureSource;

// Finds the bitmap a bitmap fill names by character id.
class ShapeBitmapLookup {
public:
    virtual ~ShapeBitmapLookup() = default;
    // The prepared bitmap of a bitmap character, with its transparency; null when the
    // id names nothing or no bitmap.
    virtual TextureSource* bitmapFor(uint16_t characterId, bool* translucent) = 0;
};

// One read's state: the current style arrays and what the caller knows of the tag.
struct ShapeReaderState {
    // Colours carry alpha (the shape versions that have it).
    bool withAlpha = false;
    // Fills follow the non-zero winding rule instead of even-odd.
    bool nonZeroWinding = false;
    // Bitmap fills of the clipped kinds (0x42, 0x43) sample smoothly.
    bool smoothingAllowed = false;
    // Morph bitmap fills move their matrix from start to end (movies of version 8 and
    // later); otherwise they keep the start matrix at every ratio.
    bool morphBitmapMatricesMove = true;
    ShapeBitmapLookup* bitmaps = nullptr;

    // Set from `nonZeroWinding` by `readShape`; passed with every fill selection.
    bool evenOdd = true;
    // Slot 0 stays empty; slots 1..count hold the current arrays until a mesh takes them.
    std::vector<std::unique_ptr<FillStyle>> fillStyles;
    std::vector<std::unique_ptr<LineStyle>> lineStyles;
    uint32_t fillStyleCount = 0;
    uint32_t lineStyleCount = 0;
    // Where the next style group's pen starts.
    int32_t carriedX = 0, carriedY = 0;
};

// A fill style of the type byte's table; null for a type outside it or a read past the
// data.
std::unique_ptr<FillStyle> readFillStyle(ShapeReaderState& state, coreplayer::SParser& parser);
// A line style, the extended form (caps, join, miter limit, scale flags, optional fill)
// when `extended`; null when its fill cannot be read.
std::unique_ptr<LineStyle> readLineStyle(ShapeReaderState& state, coreplayer::SParser& parser, bool extended);

// The whole shape: style arrays, then records, for every style group. `extendedLines`
// is set for the tag version with extended line styles; `wide` when the character's
// bounds leave -32,767..32,767 twips.
std::unique_ptr<ShapeMeshGroup> readShape(ShapeReaderState& state, ShapePathSink& sink,
                                          coreplayer::SParser& parser, bool extendedLines, bool wide);
// The records of one style group, after its style arrays; `done` tells the end of the
// shape (or a read error) from a group that ends with new styles.
std::unique_ptr<ShapeMesh> readShapeRecords(ShapeReaderState& state, ShapePathSink& sink,
                                            coreplayer::SParser& parser, bool wide, bool& done);
// Records of a shape without style arrays (glyphs): one fill style, no line styles,
// fill selections without the even-odd flag (the pen's fill rule override decides);
// the caller gives the mesh its style.
std::unique_ptr<ShapeMesh> readShapeRecordsPlain(ShapeReaderState& state, ShapePathSink& sink,
                                                 coreplayer::SParser& parser, bool wide);

// Morph styles: every value as a start and an end. A morph bitmap fill naming no bitmap
// is opaque red at both ends, as a static one is.
std::unique_ptr<FillStyle> readMorphFillStyle(ShapeReaderState& state, coreplayer::SParser& parser);
std::unique_ptr<LineStyle> readMorphLineStyle(ShapeReaderState& state, coreplayer::SParser& parser,
                                              bool extended);

// A morph shape's data from its end-records offset on: the morph style arrays, then the
// start and end records read side by side into one `MorphShapeRecord` through the
// recorder. Each start edge pairs with the end shape's next edge; a straight edge
// pairs with a curved one as a curve through its midpoint. The end shape's style
// changes only move its pen. An offset past the data, an end shape that runs out of
// edges before the start shape or keeps edges after it, and any read error refuse the
// whole shape (null).
std::unique_ptr<MorphMeshGroup> readMorphShape(ShapeReaderState& state, MorphPathSink& sink,
                                               coreplayer::SParser& parser, bool extendedLines, bool wide);

}  // namespace render
