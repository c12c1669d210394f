#pragma once
// The drawing context device text is drawn with. It keeps a drawing state like a bitmap
// context's (a transform, a clip rectangle, fill and stroke colours, a font and its size,
// the text position), saved and restored in a stack, and turns what is drawn into the
// rasterizer's edges: glyph outlines of a font-library face (non-zero winding, so the
// overlapping contours of a glyph fill once), filled rectangles and one-unit lines, each
// call with a solid colour of its own ordered above the colours already in its list.
//
// Its coordinates have their origin at the bottom: a point (x, y) of the context lies at
// raster (x × aaScale, (height − y) × aaScale), so text is drawn with a y-up transform
// and a glyph's outline, y up in its font, comes out upright on its baseline.
//
// The clip rectangle culls: a glyph, rectangle or line wholly outside it is not drawn.
// Cutting at the rectangle is the rasterizer's clip (the text field's clip shapes).
//
// Faces are read under the text engine lock (`TextEngineLockScope`), which the caller
// holds while it shows glyphs.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/geom/SRECT.h"

namespace render {
class RColor;
class RasterContext;
struct REdge;
}  // namespace render

namespace coreplayer {

class CorePlayer;
class DisplayList;
class FontInstance;
struct SfntFont;

class DeviceTextContext {
public:
    struct Transform {
        double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
        // `first` applied, then this.
        Transform after(const Transform& first) const;
    };
    struct Colour {
        double red = 0, green = 0, blue = 0, alpha = 1;
    };
    struct Point {
        double x = 0, y = 0;
    };

    // Edges go to the player's edge allocator and the lists `edges` and `colours`; colours
    // are prepared for `rasterizer` when one is given.
    DeviceTextContext(CorePlayer* player, DisplayList* displayList, render::RasterContext* rasterizer,
                      render::REdge** edges, render::RColor** colours, int32_t height, int32_t aaScale);
    ~DeviceTextContext();
    DeviceTextContext(const DeviceTextContext&) = delete;
    DeviceTextContext& operator=(const DeviceTextContext&) = delete;

    // Where later drawing goes.
    void setLists(render::REdge** edges, render::RColor** colours);
    int32_t height() const { return height_; }
    int32_t aaScale() const { return aaScale_; }

    void saveState();
    // Without a saved state, nothing happens.
    void restoreState();
    size_t savedStates() const { return saved_.size(); }

    void translate(double x, double y);
    void concat(const Transform& transform);
    const Transform& transform() const { return state_.transform; }
    void setTextMatrixIdentity() { state_.textMatrix = Transform{}; }
    void setTextPosition(double x, double y) { state_.textPosition = {x, y}; }
    Point textPosition() const { return state_.textPosition; }
    void setCharacterSpacing(double spacing) { state_.characterSpacing = spacing; }
    void setFont(const SfntFont* font) { state_.font = font; }
    const SfntFont* font() const { return state_.font; }
    void setFontSize(double size) { state_.fontSize = size; }
    double fontSize() const { return state_.fontSize; }
    void setFillColor(const Colour& colour) { state_.fill = colour; }
    void setStrokeColor(const Colour& colour) { state_.stroke = colour; }
    const Colour& fillColor() const { return state_.fill; }

    // Intersects the clip with the rectangle (context coordinates, through the transform).
    void clipToRect(double x, double y, double width, double height);
    // The clip in raster units; the huge rectangle until clipped.
    const Zunder::SRECT& clip() const { return state_.clip; }

    // A rectangle of any sign of width and height, in the fill colour.
    void fillRect(double x, double y, double width, double height);
    // A line one unit wide from the first point to the second, in the stroke colour.
    void strokeLineSegment(Point from, Point to);
    // Glyphs from the text position, each followed by its advance (along the text
    // matrix's x); the text position moves on by their sum.
    void showGlyphsWithAdvances(const uint16_t* glyphs, const double* advances, size_t count);
    // Glyphs at their own positions (text space).
    void showGlyphsAtPositions(const uint16_t* glyphs, const Point* positions, size_t count);

    // Glyphs drawn since the context was made (for the device's callers and tests).
    uint32_t glyphsDrawn() const { return glyphsDrawn_; }
    // Lets go of what the context made over the current face; called before the text
    // engine lock is released, since faces may drop their tables once it is free.
    void releaseFaceState();

private:
    struct State {
        Transform transform;
        Transform textMatrix;
        Point textPosition;
        double characterSpacing = 0;
        const SfntFont* font = nullptr;
        double fontSize = 0;
        Colour fill;
        Colour stroke;
        Zunder::SRECT clip;
    };

    Point toRaster(Point user) const;
    render::RColor* newColour(const Colour& colour);
    // The outline of one glyph with its origin at `origin` (text space).
    void drawGlyph(uint16_t glyph, Point origin, render::RColor* colour);
    FontInstance* instanceFor(const SfntFont* font);
    void addPolygon(const Point (&corners)[4], render::RColor* colour);

    CorePlayer* player_;
    DisplayList* displayList_;
    render::RasterContext* rasterizer_;
    render::REdge** edges_;
    render::RColor** colours_;
    int32_t height_;
    int32_t aaScale_;
    State state_;
    std::vector<State> saved_;
    const SfntFont* instanceFont_ = nullptr;
    FontInstance* instance_ = nullptr;
    uint32_t glyphsDrawn_ = 0;
};

}  // namespace coreplayer
