/*
 * Manages the slots of a ring of video frame buffers, leaving the making and destroying of each
 * buffer to the subclass. `acquireBuffer` hands out a free slot's buffer and marks it,
 * `selectBuffer` makes it current, and `releaseBuffer` clears the mark without destroying
 * anything. Being current and being in use are independent: selecting does not mark a buffer, and
 * releasing does not deselect it.
 */
#include "render/gpu/video/BufferedVideoPlane.h"

namespace render {

int32_t BufferedVideoPlane::slotOf(const VideoFrameBuffer* buffer) const {
    // Without this test null would match the first empty slot.
    if (!buffer) return -1;
    for (int32_t index = 0; index < kMostBuffers; ++index)
        if (buffers[index] == buffer) return index;
    return -1;
}

bool BufferedVideoPlane::selectBuffer(VideoFrameBuffer* buffer) {
    const int32_t index = slotOf(buffer);
    if (index < 0) return false;
    currentBuffer = index;
    framePending = 1;
    // After `resize` the frame size is already the new one, so selecting a buffer of that size
    // does not call `update`.
    if (buffer->width() != frameWidth || buffer->height() != frameHeight) {
        frameWidth = buffer->width();
        frameHeight = buffer->height();
        update(false, true);
    }
    return true;
}

VideoFrameBuffer* BufferedVideoPlane::bufferAt(int32_t index) const {
    if (index == -1) {
        if (bufferCount <= 0) return nullptr;
        const int32_t next = currentBuffer + 1;
        // With 2 slots and slot 1 current, next is 2 and wraps to slot 0; with none current it is
        // 0 as well. The slot may be empty, so the result can be null.
        return buffers[next >= bufferCount || next < 0 ? 0 : next];
    }
    if (index < 0 || index >= bufferCount) return nullptr;
    return buffers[index];
}

VideoFrameBuffer* BufferedVideoPlane::currentFrameBuffer() const {
    if (currentBuffer < 0 || currentBuffer >= bufferCount) return nullptr;
    return buffers[currentBuffer];
}

VideoFrameBuffer* BufferedVideoPlane::makeBuffer(int32_t index, int32_t width, int32_t height) {
    buffers[index] =
        buffers[index] ? recreateBuffer(index, width, height) : createBuffer(index, width, height);
    return buffers[index];
}

VideoFrameBuffer* BufferedVideoPlane::acquireBuffer(int32_t width, int32_t height) {
    int32_t index = -1;
    for (int32_t step = 0; step < bufferCount && index < 0; ++step) {
        // With 3 slots and slot 1 current the order is 2, 0, 1, so the current frame is
        // overwritten only if no other slot is free.
        const int32_t candidate = (currentBuffer + 1 + step) % bufferCount;
        if (candidate >= 0 && !bufferInUse[candidate]) index = candidate;
    }
    if (index < 0) {
        if (bufferCount >= kMostBuffers) return nullptr;
        index = bufferCount++;
    }
    VideoFrameBuffer* buffer = makeBuffer(index, width, height);
    // A slot whose buffer could not be made stays unmarked, so a later call can try it again.
    if (buffer) bufferInUse[index] = 1;
    return buffer;
}

VideoFrameBuffer* BufferedVideoPlane::recreateBuffer(int32_t index, int32_t width, int32_t height) {
    VideoFrameBuffer* buffer = buffers[index];
    if (buffer && ((buffer->width() == width && buffer->height() == height) || buffer->resize(width, height)))
        return buffer;
    // `destroyBuffer` gets only the index, so the slot is cleared after the call, not before.
    // Clearing it ahead of `createBuffer` keeps it from pointing at a destroyed buffer.
    destroyBuffer(index);
    buffers[index] = nullptr;
    return createBuffer(index, width, height);
}

void BufferedVideoPlane::releaseBuffer(VideoFrameBuffer* buffer) {
    if (!buffer) return;
    for (int32_t index = 0; index < kMostBuffers; ++index)
        if (buffers[index] == buffer) bufferInUse[index] = 0;
}

// The count and the current index stay as they are; `acquireBuffer` fills an emptied slot again
// when it reaches it.
void BufferedVideoPlane::releaseUnusedBuffers() {
    for (int32_t index = 0; index < kMostBuffers; ++index) {
        if (bufferInUse[index] || !buffers[index]) continue;
        destroyBuffer(index);
        buffers[index] = nullptr;
    }
}

// Slots from `bufferCount` up are not touched, and in-use marks stay set. With no current slot,
// the next search for a free buffer starts at slot 0.
void BufferedVideoPlane::resize(int32_t width, int32_t height) {
    for (int32_t index = 0; index < bufferCount; ++index) makeBuffer(index, width, height);
    frameWidth = width;
    frameHeight = height;
    currentBuffer = -1;
}

}  // namespace render
