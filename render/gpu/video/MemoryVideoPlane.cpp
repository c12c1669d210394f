#include "render/gpu/video/MemoryVideoPlane.h"

#include <algorithm>

namespace render {

namespace {

// `stage` over `picture`, both premultiplied: stage + picture x (255 - stage alpha) / 255,
// channel by channel.
uint32_t stageOver(uint32_t stage, uint32_t picture) {
    const uint32_t left = 255 - (stage >> 24);
    if (left == 0) return stage;
    uint32_t out = 0;
    for (int shift : {0, 8, 16, 24}) {
        const uint32_t channel = (stage >> shift & 0xFF) + ((picture >> shift & 0xFF) * left + 127) / 255;
        out |= std::min<uint32_t>(channel, 255) << shift;
    }
    return out;
}

}  // namespace

void MemoryVideoPlane::takePicture(const uint32_t* words, int32_t width, int32_t height) {
    if (!words || width <= 0 || height <= 0) return;
    m_picture.assign(words, words + size_t(width) * size_t(height));
    const bool resized = width != frameWidth || height != frameHeight;
    frameWidth = videoWidth = width;
    frameHeight = videoHeight = height;
    framePending = 1;
    if (resized) update(true, true);
}

bool MemoryVideoPlane::composeUnder(uint32_t* frame, int32_t width, int32_t height, int32_t stride) const {
    if (m_picture.empty() || !isVisible() || !lastResult || !frame) return false;
    const Zunder::SRECT& dest = destRect;
    const bool partGiven = m_visiblePart.xmax > m_visiblePart.xmin && m_visiblePart.ymax > m_visiblePart.ymin;
    const Zunder::SRECT& source = partGiven ? m_visiblePart : sourceRect;
    const int64_t destWidth = dest.xmax - dest.xmin, destHeight = dest.ymax - dest.ymin;
    const int64_t sourceWidth = source.xmax - source.xmin, sourceHeight = source.ymax - source.ymin;
    if (destWidth <= 0 || destHeight <= 0 || sourceWidth <= 0 || sourceHeight <= 0) return false;
    const int32_t left = std::max(dest.xmin, 0), right = std::min(dest.xmax, width);
    const int32_t top = std::max(dest.ymin, 0), bottom = std::min(dest.ymax, height);
    bool drew = false;
    for (int32_t y = top; y < bottom; ++y) {
        const int64_t sourceY = std::clamp<int64_t>(source.ymin + (y - dest.ymin) * sourceHeight / destHeight,
                                                    0, frameHeight - 1);
        const uint32_t* pictureRow = m_picture.data() + sourceY * frameWidth;
        uint32_t* row = frame + int64_t(y) * stride;
        for (int32_t x = left; x < right; ++x) {
            const int64_t sourceX = std::clamp<int64_t>(
                source.xmin + (x - dest.xmin) * sourceWidth / destWidth, 0, frameWidth - 1);
            row[x] = stageOver(row[x], pictureRow[sourceX]);
            drew = true;
        }
    }
    return drew;
}

}  // namespace render
