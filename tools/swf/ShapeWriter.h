#pragma once

// The bodies of the shape and morph-shape definitions: style arrays in the
// form each tag version takes (RGB colours before DefineShape3, wide line
// styles in DefineShape4 and DefineMorphShape2, morph colours always RGBA) and
// the shape records of a path, each field with the fewest bits that hold it.

#include <cstdint>
#include <vector>

#include "tools/swf/MovieDescription.h"

namespace swfwriter {

// What a body may break on purpose: the first style selection of the shape
// names one style past the end of its array.
struct ShapeFaults {
    bool badStyleIndex = false;
    bool cutEndEdges = false;  // a morph's body ends halfway through its end edges
};

std::vector<uint8_t> defineShapeBody(const Shape& shape, ShapeFaults faults = {});
std::vector<uint8_t> defineMorphShapeBody(const MorphShape& morph, ShapeFaults faults = {});

// A font's glyph: the records of its outline behind one fill bit and no line bits.
std::vector<uint8_t> glyphShapeBody(const ShapePath& outline);

// The box of every point the path visits (control points included), grown on
// every side by the given margin.
Rect pathBounds(const ShapePath& path, int32_t margin);

}  // namespace swfwriter
