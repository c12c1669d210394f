#pragma once

// A shape of one solid fill, and an outline of one solid line when a width is given:
// a DefineShape3 whose path already selects the fill (and the line), so the caller
// only adds the edges.

#include <cstdint>

#include "tools/swf/MovieDescription.h"

namespace swfwriter {

Shape solidShape(uint16_t id, Rgba colour, uint16_t lineWidth = 0, Rgba lineColour = {});

}  // namespace swfwriter
