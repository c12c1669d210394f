/*
 * Double-buffers pictures between a producer and a renderer. The producer sets the size, fills the
 * slot `beginFrame` hands out, then calls `commitFrame`, which swaps the slots under the lock.
 * Stale and dirty flags carry the texture work over to whoever draws, so GL is called here only to
 * delete textures.
 */
#include "render/gpu/video/VideoFrameSink.h"

#include <algorithm>
#include <new>

namespace render {

VideoFrameSink::VideoFrameSink() {
    m_lock.initMutex();
}

VideoFrameSink::~VideoFrameSink() {
    m_lock.destroyMutex();
}

void VideoFrameSink::setSize(int32_t width, int32_t height) {
    // A negative size becomes zero, which makes `beginFrame` refuse every rectangle.
    m_frameWidth = std::max(width, 0);
    m_frameHeight = std::max(height, 0);
}

// A slot whose picture shrinks keeps its allocation, but its rows are packed at the new
// width: the texture upload reads width x 4 bytes a row.
uint8_t* VideoFrameSink::beginFrame(const Zunder::SRECT& rect, size_t& rowBytes) {
    rowBytes = 0;
    if (rect.xmin < 0 || rect.ymin < 0 || rect.xmin >= m_frameWidth || rect.ymin >= m_frameHeight)
        return nullptr;
    Slot& slot = m_slots[1 - m_currentSlot];
    const size_t needed = size_t(m_frameWidth) * 4 * size_t(m_frameHeight);
    // Growth in either direction reallocates, even when the byte count would fit: going from 50 x
    // 100 to 100 x 50 does. New memory is uninitialised.
    if (slot.width < m_frameWidth || slot.height < m_frameHeight || slot.allocatedBytes < needed) {
        slot.pixels.reset(new (std::nothrow) uint8_t[needed]);
        slot.allocatedBytes = slot.pixels ? needed : 0;
        if (!slot.pixels) {
            slot.width = slot.height = 0;
            slot.rowBytes = 0;
            slot.textureStale = true;
            return nullptr;
        }
    }
    if (slot.width != m_frameWidth || slot.height != m_frameHeight) {
        slot.width = m_frameWidth;
        slot.height = m_frameHeight;
        slot.textureStale = true;
    }
    slot.rowBytes = size_t(m_frameWidth) * 4;
    rowBytes = slot.rowBytes;
    // In a 640-pixel-wide frame, a rectangle at x 10, y 2 starts at byte 2 x 2560 + 40 = 5160.
    return slot.pixels.get() + size_t(rect.ymin) * slot.rowBytes + size_t(rect.xmin) * 4;
}

void VideoFrameSink::commitFrame(int32_t count, const Zunder::SRECT* sources,
                                 const Zunder::SRECT* destinations) {
    Zunder::CriticalSectionLocker hold(&m_lock);
    // A missing rectangle array counts as no pairs, but the slots still swap.
    m_rectCount = sources && destinations ? std::clamp(count, 0, kMostRects) : 0;
    for (int32_t index = 0; index < m_rectCount; ++index) {
        m_sources[index] = sources[index];
        m_destinations[index] = destinations[index];
    }
    m_currentSlot = 1 - m_currentSlot;
    // Set after the swap, so it marks the slot just written.
    m_slots[m_currentSlot].dataDirty = true;
}

void VideoFrameSink::clear() {
    Zunder::CriticalSectionLocker hold(&m_lock);
    for (Slot& slot : m_slots) {
        slot.textureStale = true;
        slot.dataDirty = true;
        slot.pixels.reset();
        slot.allocatedBytes = 0;
        slot.width = slot.height = 0;
        slot.rowBytes = 0;
    }
    m_rectCount = 0;
    m_currentSlot = 0;
}

void VideoFrameSink::releaseTextures(const GLFunctions& gl) {
    Zunder::CriticalSectionLocker hold(&m_lock);
    for (Slot& slot : m_slots) {
        if (slot.texture) gl.glDeleteTextures(1, &slot.texture);
        // Zeroing the name keeps a second call from deleting it again; the pixels stay in memory.
        slot.texture = 0;
        slot.textureStale = true;
    }
}

}  // namespace render
