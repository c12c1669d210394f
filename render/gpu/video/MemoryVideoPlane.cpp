/*
 * Keeps a private copy of the latest picture and blends it into the stage's words on request,
 * placed by the rectangles that `update` leaves behind.
 */
#include "render/gpu/video/MemoryVideoPlane.h"

#include "render/gpu/video/PictureUnderStage.h"

namespace render {

void MemoryVideoPlane::takePicture(const uint32_t* words, int32_t width, int32_t height) {
    if (!words || width <= 0 || height <= 0) return;
    m_picture.assign(words, words + size_t(width) * size_t(height));
    // Compared before the fields are overwritten; a picture of the same size keeps the rectangles
    // already computed.
    const bool resized = width != frameWidth || height != frameHeight;
    frameWidth = videoWidth = width;
    frameHeight = videoHeight = height;
    framePending = 1;
    if (resized) update(true, true);
}

bool MemoryVideoPlane::composeUnder(uint32_t* frame, int32_t width, int32_t height, int32_t stride) {
    if (m_picture.empty() || !isVisible() || !lastResult) return false;
    const bool partGiven = m_visiblePart.xmax > m_visiblePart.xmin && m_visiblePart.ymax > m_visiblePart.ymin;
    // The stride equals the width because `takePicture` stores the rows without gaps.
    const PictureRows picture{m_picture.data(), frameWidth, frameHeight, frameWidth};
    return composePictureUnder(frame, width, height, stride, picture, destRect,
                               partGiven ? m_visiblePart : sourceRect);
}

}  // namespace render
