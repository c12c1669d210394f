#pragma once
// Pictures in CPU memory that a stage video plane draws over its current frame: four
// bytes a pixel in the order B, G, R, A, premultiplied. The producer writes the slot
// that is not current (`beginFrame`) and `commitFrame` makes it current together with
// up to four pairs of source and destination rectangles, so the renderer, which reads
// only the current slot under the same lock, never draws a picture half written.
//
// A slot's `width` and `height` are its picture's size and its rows are packed
// (`rowBytes` = width x 4); its allocation may be larger from a bigger picture before.
// `textureStale` says the slot's texture must be made again at the picture's size,
// `dataDirty` that the picture must be uploaded again.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/geom/SRECT.h"
#include "base/threads/PlatformCriticalSection.h"
#include "render/gpu/context/GLFunctions.h"

namespace render {

class VideoFrameSink {
public:
    static constexpr int32_t kMostRects = 4;

    struct Slot {
        GLuint texture = 0;
        bool textureStale = true;
        bool dataDirty = false;
        int32_t width = 0;
        int32_t height = 0;
        size_t rowBytes = 0;
        size_t allocatedBytes = 0;
        std::unique_ptr<uint8_t[]> pixels;
    };

    VideoFrameSink();
    ~VideoFrameSink();
    VideoFrameSink(const VideoFrameSink&) = delete;
    VideoFrameSink& operator=(const VideoFrameSink&) = delete;

    void setSize(int32_t width, int32_t height);
    // The address of `rect`'s top-left pixel in the slot that is not current, and its
    // row bytes; null when the rectangle is not inside the frame or no memory is left.
    uint8_t* beginFrame(const Zunder::SRECT& rect, size_t& rowBytes);
    // Makes the written slot current with `count` (at most four) rectangle pairs.
    void commitFrame(int32_t count, const Zunder::SRECT* sources, const Zunder::SRECT* destinations);
    // Both slots lose their pictures; no rectangles are left.
    void clear();
    // Deletes both slots' textures through `gl` (the plane's GL context is current).
    void releaseTextures(const GLFunctions& gl);

    Zunder::PlatformCriticalSection& lock() { return m_lock; }
    Slot& slot(int32_t index) { return m_slots[index]; }
    Slot& currentSlot() { return m_slots[m_currentSlot]; }
    int32_t currentSlotIndex() const { return m_currentSlot; }
    int32_t rectCount() const { return m_rectCount; }
    const Zunder::SRECT& sourceRect(int32_t index) const { return m_sources[index]; }
    const Zunder::SRECT& destinationRect(int32_t index) const { return m_destinations[index]; }
    int32_t frameWidth() const { return m_frameWidth; }
    int32_t frameHeight() const { return m_frameHeight; }

private:
    Slot m_slots[2];
    int32_t m_rectCount = 0;
    int32_t m_currentSlot = 0;
    Zunder::SRECT m_sources[kMostRects];
    Zunder::SRECT m_destinations[kMostRects];
    int32_t m_frameWidth = 0;
    int32_t m_frameHeight = 0;
    Zunder::PlatformCriticalSection m_lock;
};

}  // namespace render
