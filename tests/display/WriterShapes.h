#pragma once
// Shapes of the display tests' writer movies, apart from the rendering fixtures so that
// tests without the picture tools can draw them too: a solid rectangle, a rectangle
// filled with a bitmap and a filled, outlined blob of curves.

#include <cstdint>

#include "tools/swf/MovieWriter.h"
#include "tools/swf/SolidShape.h"

namespace rendertest {

// A solid rectangle from (0, 0) to (width, height) twips.
inline swfwriter::Shape rectangleShape(uint16_t id, swfwriter::Rgba colour, int32_t width, int32_t height) {
    swfwriter::Shape shape = swfwriter::solidShape(id, colour);
    shape.path.moveTo(0, 0).lineTo(width, 0).lineTo(width, height).lineTo(0, height).lineTo(0, 0);
    return shape;
}

// A width x height pixel rectangle filled with bitmap `bitmapId` of the given fill kind,
// one bitmap pixel 20 twips.
inline swfwriter::Shape bitmapRectangleShape(uint16_t id, uint16_t bitmapId, swfwriter::FillKind kind,
                                             int32_t width, int32_t height) {
    swfwriter::Shape shape;
    shape.id = id;
    shape.version = 3;
    swfwriter::FillStyle fill;
    fill.kind = kind;
    fill.bitmapId = bitmapId;
    fill.matrix.a = fill.matrix.d = 20 << 16;
    shape.styles.fills.push_back(fill);
    shape.path.fill0(1)
        .moveTo(0, 0)
        .lineTo(width * 20, 0)
        .lineTo(width * 20, height * 20)
        .lineTo(0, height * 20)
        .lineTo(0, 0);
    return shape;
}

// A closed blob of curves around (0, 0) with a fill and an outline.
inline swfwriter::Shape blobShape(uint16_t id, swfwriter::Rgba colour, swfwriter::Rgba lineColour,
                                  int32_t radius) {
    swfwriter::Shape shape = swfwriter::solidShape(id, colour, 50, lineColour);
    const int32_t r = radius, k = radius * 14 / 10;
    shape.path.moveTo(r, 0)
        .curveTo(k, k, 0, r)
        .curveTo(-k, k, -r, 0)
        .curveTo(-k, -k, 0, -r)
        .curveTo(k, -k, r, 0);
    return shape;
}

}  // namespace rendertest
