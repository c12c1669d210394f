#pragma once
// A stage plane that receives its frames asynchronously, into a ring of up to 24 frame
// buffers that the subclass makes. A decoder acquires a buffer (one not in use, the
// search starting after the current one; the ring grows by one when all are in use),
// fills it, selects it (it becomes the current frame) and releases it when done.
//
// `buffers[i]` is the buffer of slot i or null, below `bufferCount` or not;
// `currentBuffer` is -1 or a slot index, whose slot may have been emptied since:
// "current" answers null then.

#include <cstdint>

#include "render/gpu/video/VideoPlane.h"

namespace render {

// One frame of the ring.
class VideoFrameBuffer {
public:
    virtual int32_t width() const = 0;
    virtual int32_t height() const = 0;
    // Takes a new size, keeping the buffer; false when the buffer cannot.
    virtual bool resize(int32_t width, int32_t height) = 0;

protected:
    ~VideoFrameBuffer() = default;
};

class BufferedVideoPlane : public VideoPlane {
public:
    static constexpr int32_t kMostBuffers = 24;

    explicit BufferedVideoPlane(DisplayContextView* owner) : VideoPlane(owner) {}

    // The buffer becomes the current frame; a new size is taken and the rectangles are
    // computed again. False for a buffer of no slot.
    virtual bool selectBuffer(VideoFrameBuffer* buffer);
    // -1: the one after the current buffer (slot 0 past the count); null outside the ring.
    VideoFrameBuffer* bufferAt(int32_t index) const;
    // A free buffer of the size, marked in use; null when all 24 are.
    VideoFrameBuffer* acquireBuffer(int32_t width, int32_t height);
    // Clears the in-use mark of every slot that holds the buffer.
    void releaseBuffer(VideoFrameBuffer* buffer);
    // Destroys every buffer not in use.
    void releaseUnusedBuffers();
    // Every buffer of the ring takes the size (made when missing); no buffer is current.
    void resize(int32_t width, int32_t height);
    // The current buffer, or null.
    VideoFrameBuffer* currentFrameBuffer() const;

    int32_t bufferCount = 2;
    int32_t currentBuffer = -1;
    uint8_t bufferInUse[kMostBuffers] = {};
    VideoFrameBuffer* buffers[kMostBuffers] = {};

protected:
    virtual VideoFrameBuffer* createBuffer(int32_t index, int32_t width, int32_t height) = 0;
    virtual void destroyBuffer(int32_t index) = 0;
    // Keeps the slot's buffer when it has the size or takes it; otherwise makes it again.
    virtual VideoFrameBuffer* recreateBuffer(int32_t index, int32_t width, int32_t height);

private:
    int32_t slotOf(const VideoFrameBuffer* buffer) const;
    VideoFrameBuffer* makeBuffer(int32_t index, int32_t width, int32_t height);
};

}  // namespace render
