/*
 * Blends a scaled picture beneath stage pixels in place. The destination is clipped to the frame
 * once, then each remaining pixel is mapped back to a picture word and merged by `stageOver`.
 * Empty rectangles or missing words return false before anything is written.
 */
#include "render/gpu/video/PictureUnderStage.h"

#include <algorithm>

namespace render {

namespace {

// `stage` over `picture`, both premultiplied: stage + picture x (255 - stage alpha) / 255,
// channel by channel.
uint32_t stageOver(uint32_t stage, uint32_t picture) {
    // With stage alpha 128, 127 is left: a stage channel of 64 over a picture channel of 200 gives
    // 64 + (25400 + 127) / 255 = 164.
    const uint32_t left = 255 - (stage >> 24);
    if (left == 0) return stage;
    uint32_t out = 0;
    for (int shift : {0, 8, 16, 24}) {
        const uint32_t channel = (stage >> shift & 0xFF) + ((picture >> shift & 0xFF) * left + 127) / 255;
        // A stage colour above its own alpha could sum past 255 and carry into the next channel.
        out |= std::min<uint32_t>(channel, 255) << shift;
    }
    return out;
}

}  // namespace

bool composePictureUnder(uint32_t* frame, int32_t width, int32_t height, int32_t stride,
                         const PictureRows& picture, const Zunder::SRECT& dest, const Zunder::SRECT& source) {
    if (!frame || !picture.words || picture.width <= 0 || picture.height <= 0) return false;
    const int64_t destWidth = dest.xmax - dest.xmin, destHeight = dest.ymax - dest.ymin;
    const int64_t sourceWidth = source.xmax - source.xmin, sourceHeight = source.ymax - source.ymin;
    if (destWidth <= 0 || destHeight <= 0 || sourceWidth <= 0 || sourceHeight <= 0) return false;
    const int32_t left = std::max(dest.xmin, 0), right = std::min(dest.xmax, width);
    const int32_t top = std::max(dest.ymin, 0), bottom = std::min(dest.ymax, height);
    bool drew = false;
    for (int32_t y = top; y < bottom; ++y) {
        // Measured from the unclipped top, so clipping doesn't shift the picture: destination -10
        // to 90 over source 0 to 50 starts at row 5. The clamp repeats edge rows when the source
        // reaches outside the picture.
        const int64_t sourceY = std::clamp<int64_t>(source.ymin + (y - dest.ymin) * sourceHeight / destHeight,
                                                    0, picture.height - 1);
        const uint32_t* pictureRow = picture.words + sourceY * picture.stride;
        uint32_t* row = frame + int64_t(y) * stride;
        for (int32_t x = left; x < right; ++x) {
            const int64_t sourceX = std::clamp<int64_t>(
                source.xmin + (x - dest.xmin) * sourceWidth / destWidth, 0, picture.width - 1);
            row[x] = stageOver(row[x], pictureRow[sourceX]);
            drew = true;
        }
    }
    return drew;
}

}  // namespace render
