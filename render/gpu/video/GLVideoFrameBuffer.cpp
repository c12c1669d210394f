/*
 * Guards one video frame with its own lock, so that writing its staging planes and uploading them
 * never overlap. A writer brackets its work with lockForWriting and unlock, while resize and
 * bindPlanes take the lock for themselves.
 */
#include "render/gpu/video/GLVideoFrameBuffer.h"

#include "render/gpu/video/GLVideoPlaneBase.h"

namespace render {

namespace {

// Video planes are drawn smoothed.
constexpr int32_t kSmoothQuality = 2;

}  // namespace

GLVideoFrameBuffer::GLVideoFrameBuffer(GLES2DisplayContext* displayContext, GLVideoPlaneBase* plane,
                                       int32_t width, int32_t height, uint32_t flags)
    : frame(displayContext, width, height, flags), plane(plane) {
    lock.initMutex();
}

GLVideoFrameBuffer::~GLVideoFrameBuffer() {
    {
        // The inner scope lets go of the lock before destroyMutex runs; a mutex must not be
        // destroyed while held.
        Zunder::CriticalSectionLocker hold(&lock);
        frame.releaseTextures(false);
    }
    lock.destroyMutex();
}

void GLVideoFrameBuffer::lockForWriting(uint32_t flags) {
    lock.lock();
    lockFlags = flags;
    locked = true;
}

void GLVideoFrameBuffer::unlock() {
    if (!locked) return;
    // Cleared while the lock is still held, since another writer may set it as soon as the lock is
    // free. A call without a matching lockForWriting does nothing.
    locked = false;
    lock.unlock();
}

bool GLVideoFrameBuffer::resize(int32_t width, int32_t height) {
    Zunder::CriticalSectionLocker hold(&lock);
    return frame.resize(width, height);
}

bool GLVideoFrameBuffer::bindPlanes(uint32_t unitBase) {
    Zunder::CriticalSectionLocker hold(&lock);
    return frame.bind(unitBase, kSmoothQuality);
}

void GLVideoFrameBuffer::unbindPlanes(uint32_t unitBase) {
    frame.unbind(nullptr, unitBase);
}

void GLVideoFrameBuffer::planeDrawn(const Zunder::SRECT& destRect) {
    if (plane) plane->drawSinkFrame(destRect);
}

}  // namespace render
