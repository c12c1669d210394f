#pragma once
// A stage video plane of a display context that draws the stage in memory: the plane
// keeps its current picture as 32-bit words and composes it under the stage's
// premultiplied pixels when the frame is presented, so the picture shows wherever the
// stage is transparent and through its translucent parts.
//
// The picture fills the landing rectangle (`destRect`, view pixels) from its visible
// part, each view pixel taking the nearest frame pixel: the part its stage video's zoom
// and pan choose (`setVisiblePart`, frame pixels), else the area the plane's own zoom and
// pan leave (`sourceRect`). Before the first picture, and while the last computation
// found nothing to show, the plane draws nothing.

#include <cstdint>
#include <vector>

#include "render/gpu/video/VideoPlane.h"

namespace render {

class MemoryVideoPlane final : public VideoPlane {
public:
    explicit MemoryVideoPlane(DisplayContextView* owner) : VideoPlane(owner) {}

    // Copies the picture, `width` x `height` opaque words 0xAARRGGBB with the top row
    // first, as the current frame; a new size computes the rectangles again.
    void takePicture(const uint32_t* words, int32_t width, int32_t height);
    bool hasPicture() const { return !m_picture.empty(); }
    // The part of the frame shown; an empty one leaves it to `sourceRect`.
    void setVisiblePart(const Zunder::SRECT& part) { m_visiblePart = part; }
    bool composeUnder(uint32_t* frame, int32_t width, int32_t height, int32_t stride) override;

    // The view hands the plane device rectangles.
    uint32_t getPlaneFlags(const Zunder::SRECT*, const Zunder::SRECT*, bool) override {
        return kViewportInViewPixels;
    }
    void onRectsChanged() override {}

private:
    std::vector<uint32_t> m_picture;
    Zunder::SRECT m_visiblePart{0, 0, 0, 0};
};

}  // namespace render
