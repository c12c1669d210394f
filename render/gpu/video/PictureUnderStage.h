#pragma once
// A picture composed under the stage in memory: the stage's premultiplied words
// 0xAARRGGBB keep their colour and add the picture's times what the stage's alpha leaves,
// so the picture shows wherever the stage is transparent and through its translucent
// parts. The picture fills the landing rectangle from its source rectangle, each frame
// pixel taking the nearest picture pixel; what lies outside the frame is left out.

#include <cstdint>

#include "base/geom/SRECT.h"

namespace render {

struct PictureRows {
    const uint32_t* words = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    // Words from one row to the next.
    int64_t stride = 0;
};

// `frame`: `width` x `height` words, `stride` words a row. True when anything was drawn.
bool composePictureUnder(uint32_t* frame, int32_t width, int32_t height, int32_t stride,
                         const PictureRows& picture, const Zunder::SRECT& dest, const Zunder::SRECT& source);

}  // namespace render
