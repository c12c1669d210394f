/*
 * Ties the buffered plane's ring to frames that live in GL textures. The ring calls createBuffer
 * to fill a slot, and the frame is owned by the entry of the same index in frames; the plane's
 * texture and video size are read from whichever entry is current.
 */
#include "render/gpu/video/GLVideoPlaneBase.h"

#include "render/gpu/context/GLES2DisplayContext.h"

namespace render {

// The display context must not be null: its view is read before the body runs.
GLVideoPlaneBase::GLVideoPlaneBase(GLES2DisplayContext* displayContext)
    : BufferedVideoPlane(displayContext->getView()), displayContext(displayContext) {}

GLVideoPlaneBase::~GLVideoPlaneBase() = default;

bool GLVideoPlaneBase::stageDrawnByGPU() {
    return displayContext->getRenderKind() == kGPURender;
}

bool GLVideoPlaneBase::selectBuffer(VideoFrameBuffer* buffer) {
    BufferedVideoPlane::selectBuffer(buffer);
    return false;
}

GLVideoFrameBuffer* GLVideoPlaneBase::currentFrame() const {
    // An index outside the ring means no current frame, so the size queries answer 0.
    if (currentBuffer < 0 || currentBuffer >= bufferCount) return nullptr;
    return frames[currentBuffer].get();
}

int32_t GLVideoPlaneBase::currentVideoWidth() const {
    const GLVideoFrameBuffer* current = currentFrame();
    return current ? current->width() : 0;
}

int32_t GLVideoPlaneBase::currentVideoHeight() const {
    const GLVideoFrameBuffer* current = currentFrame();
    return current ? current->height() : 0;
}

// A frame whose staging planes cannot be made is not kept: the ring slot stays empty.
VideoFrameBuffer* GLVideoPlaneBase::createBuffer(int32_t index, int32_t width, int32_t height) {
    auto made = std::make_unique<GLVideoFrameBuffer>(displayContext, this, width, height, 0);
    if (!made->init()) return nullptr;
    frames[index] = std::move(made);
    return frames[index].get();
}

void GLVideoPlaneBase::releaseFrames() {
    // The frames and their staging planes stay, so the next bind can make the textures again
    // without a new picture.
    for (std::unique_ptr<GLVideoFrameBuffer>& entry : frames)
        if (entry) entry->releaseTextures();
}

}  // namespace render
