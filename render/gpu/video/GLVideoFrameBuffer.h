#pragma once
// One frame of a buffered video plane's ring: the planes of a `GLVideoTexture` behind a
// recursive lock of its own, because the decoding side writes one frame while the
// renderer draws another. The writer holds the lock between `lockForWriting` and
// `unlock`; the renderer takes it while it uploads and binds the frame, so no frame is
// drawn half written. Drawn as a plane, it hands the plane's landing rectangle on to
// its plane, which draws its overlay pictures there.

#include <cstdint>

#include "base/threads/PlatformCriticalSection.h"
#include "render/gpu/video/BufferedVideoPlane.h"
#include "render/gpu/video/GLVideoTexture.h"
#include "render/gpu/video/PlaneTexture.h"

namespace render {

class GLES2DisplayContext;
class GLVideoPlaneBase;

class GLVideoFrameBuffer final : public VideoFrameBuffer, public PlaneTexture {
public:
    GLVideoFrameBuffer(GLES2DisplayContext* displayContext, GLVideoPlaneBase* plane, int32_t width,
                       int32_t height, uint32_t flags);
    ~GLVideoFrameBuffer();
    GLVideoFrameBuffer(const GLVideoFrameBuffer&) = delete;
    GLVideoFrameBuffer& operator=(const GLVideoFrameBuffer&) = delete;

    // Makes the staging planes, which the decoding side may write from any thread; the
    // textures are made on the renderer's side, at the first bind. False when the
    // planes cannot be made.
    bool init() { return frame.allocatePlanes(); }
    GLVideoTexture& planes() { return frame; }

    void lockForWriting(uint32_t flags);
    void unlock();
    bool isLocked() const { return locked; }
    // Deletes the textures; the next bind makes them again from the staging planes.
    void releaseTextures() { frame.releaseTextures(false); }

    // Frame buffer.
    int32_t width() const override { return frame.frameWidth(); }
    int32_t height() const override { return frame.frameHeight(); }
    bool resize(int32_t width, int32_t height) override;

    // Plane texture.
    int32_t quadProgramKind() override { return frame.quadProgramKind(); }
    const float* planeTexCoordScale() override { return frame.texCoordScale(); }
    bool bindPlanes(uint32_t unitBase) override;
    void unbindPlanes(uint32_t unitBase) override;
    void planeDrawn(const Zunder::SRECT& destRect) override;

private:
    GLVideoTexture frame;
    GLVideoPlaneBase* plane;
    Zunder::PlatformCriticalSection lock;
    bool locked = false;
    uint32_t lockFlags = 0;
};

}  // namespace render
