#pragma once

// The shape a morph shape shows at a ratio (0 its start, 65535 its end): every
// style value and every point taken between start and end, rounded, edge by
// edge and move by move. A straight edge morphs as a curve whose control
// point is its middle.

#include <cstdint>

#include "tools/swf/MovieDescription.h"

namespace swfwriter {

Shape shapeAtRatio(const MorphShape& morph, uint16_t ratio);

}  // namespace swfwriter
