#pragma once
// The YUV to RGB conversions of the four colour spaces video frames come in: kind 0
// BT.601, 1 BT.709, 2 SMPTE 240M, 3 FCC (any other kind converts as BT.601). A
// video-range frame (luma 16-235) scales its luma by 255/219; a full-range frame takes
// it as it is. The matrix is three columns, column j giving output channel j (R, G, B)
// from (Y, U, V); the offsets that centre the samples are the caller's.

#include <cstdint>

namespace render {

void yuvToRGBColumns(int32_t kind, bool fullRange, float out[9]);

}  // namespace render
