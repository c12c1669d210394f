#pragma once

// An 8-bit RGBA PNG of pixels given row by row from the top, unfiltered, for
// bitmaps drawn in the SVG pictures.

#include <cstdint>
#include <vector>

#include "tools/swf/Records.h"

namespace swfwriter {

std::vector<uint8_t> encodePng(uint32_t width, uint32_t height, const std::vector<Rgba>& pixels);

}  // namespace swfwriter
