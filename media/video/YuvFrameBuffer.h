#pragma once
// A decoded stream picture on its way from a decoder thread to the renderer: planar
// YUV 4:2:0 with an optional alpha plane, in one owned block, with the colour space it
// is to be converted in. Chroma planes have (height + 1) / 2 rows; the alpha plane has
// the luma plane's rows and exists when its stride is nonzero. The colour converter is
// made on first use and dropped whenever the colour space or range changes.

#include <cstdint>

#include "media/video/codec/YuvRgbConverter.h"

namespace coreplayer {

class YuvFrameBuffer {
public:
    static constexpr uint32_t kLayoutEmpty = 0, kLayoutThreePlanes = 1, kLayoutWithAlpha = 2;

    YuvFrameBuffer() = default;
    YuvFrameBuffer(const YuvFrameBuffer&) = delete;
    YuvFrameBuffer& operator=(const YuvFrameBuffer&) = delete;
    virtual ~YuvFrameBuffer();

    // One block for all planes of the current height, the Y plane at the first address
    // of the given alignment; false (and an empty buffer) when memory runs out.
    bool allocate(uint32_t lumaStride, uint32_t chromaStride, uint32_t alphaStride, uint32_t alignment);
    // Copies a codec's picture; width and height 0 stand for the picture's own size. An
    // allocation of the same strides and height is reused.
    void copyPlanes(const SoftwareVideoHandle& picture, uint32_t width, uint32_t height);
    // An all-ones space counts as 0.
    void setColorSpace(uint32_t colourSpace, bool fullRange);
    // The converter for the buffer's colour space and range, or null when memory runs out.
    YuvRgbConverter* converter();
    // The buffer described for the converters, its converter made when it has none yet
    // (null in the handle when memory runs out).
    SoftwareVideoHandle softwareHandle();
    // Raises the use count and gives the planes.
    const PlaneTable& lockPlanes() {
        ++m_useCount;
        return m_planes;
    }

    uint32_t width() const { return m_width; }
    uint32_t height() const { return m_height; }
    uint32_t layout() const { return m_layout; }
    uint32_t useCount() const { return m_useCount; }
    uint32_t colourSpace() const { return m_colourSpace; }
    bool fullRange() const { return m_fullRange; }
    const PlaneTable& planes() const { return m_planes; }
    uint32_t lumaStride() const { return m_lumaStride; }
    uint32_t chromaStride() const { return m_chromaStride; }
    uint32_t alphaStride() const { return m_alphaStride; }
    const uint8_t* allocation() const { return m_allocation; }

private:
    void freePlanes();

    uint32_t m_useCount = 0;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_alignment = 0;
    PlaneTable m_planes;
    uint32_t m_lumaStride = 0, m_chromaStride = 0, m_alphaStride = 0;
    YuvRgbConverter* m_converter = nullptr;
    uint32_t m_layout = kLayoutEmpty;
    bool m_ownsAllocation = false;
    uint32_t m_colourSpace = 0;
    bool m_fullRange = false;
    uint8_t* m_allocation = nullptr;
};

// The 3x3 matrix (storage order) that takes (Y, U, V), luma offset and chroma centre
// removed, to RGB for the colour space and range, through the primaries of the space.
void computeYuvToRgbMatrix(uint32_t colourSpace, bool fullRange, float out[9]);

}  // namespace coreplayer
