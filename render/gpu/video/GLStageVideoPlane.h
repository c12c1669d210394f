#pragma once
// The stage video plane of a GL display context: a buffered plane whose current frame
// is drawn as a quad under the stage, with the pictures of its `VideoFrameSink` drawn
// over the frame where the quad landed. Registered with its display context as a GPU
// resource: a release deletes the ring's textures; the sink's textures are deleted
// only with the plane. A restore forgets the sink's texture names, which died with the
// old context, so the next draw makes them again. A plane whose display context has
// gone touches no GL.

#include <cstdint>
#include <vector>

#include "render/gpu/context/GpuResource.h"
#include "render/gpu/video/GLVideoPlaneBase.h"
#include "render/gpu/video/VideoFrameSink.h"

namespace render {

class GLStageVideoPlane final : public GLVideoPlaneBase, public GpuResource {
public:
    explicit GLStageVideoPlane(GLES2DisplayContext* displayContext);
    ~GLStageVideoPlane() override;

    // Draws the sink's current picture, each of its rectangle pairs moved by the
    // landing rectangle's top left, blended premultiplied.
    void drawSinkFrame(const Zunder::SRECT& destRect) override;
    VideoFrameSink& getFrameSink() { return sink; }
    // A whole picture (`width` x `height` opaque words 0xAARRGGBB, the top row first)
    // into a free frame of the ring as RGBA, which becomes the current frame. False
    // when every frame is in use, or the frame cannot take the picture.
    bool showPicture(const uint32_t* words, int32_t width, int32_t height);

    // Resource.
    void release() override { releaseFrames(); }
    bool restore() override;

private:
    // The current slot's texture bound to unit 0 and holding its picture; false when
    // there is no picture or it cannot be uploaded.
    bool bindSinkPicture(VideoFrameSink::Slot& slot);

    VideoFrameSink sink;
    // A picture's rows as bytes R, G, B, A, kept for the next picture.
    std::vector<uint8_t> m_rgba;
};

}  // namespace render
