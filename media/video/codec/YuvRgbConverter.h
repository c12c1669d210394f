#pragma once
// Conversion between the planar YUV 4:2:0 pictures of the software video codecs and
// 32-bit or 16-bit RGB. YUV to RGB is table driven: a converter holds three tables of
// packed words, one indexed by luma, one by Cr and one by Cb, built for one colour
// matrix and range; a pixel is the sum of three entries, which carries red, green and
// blue in three 10-bit fields at once. Each field keeps its 8-bit value in its upper
// eight bits and two guard bits above it: a sum whose guard bits stay clear needs no
// saturation, and only a set guard bit sends the pixel through the per-channel clamps.
//
// Whole pictures go through a second form of the same tables, built with them: per
// channel 16-bit terms (blue, green, red, alpha lanes of one 64-bit word each) whose
// sums clamp to 0..255, which gives the packed sums' results without the guard bits.
//
// A chroma sample (x / 2, y / 2) serves the 2x2 luma block holding (x, y); chroma
// planes have half the picture's width and height, rounded up.

#include <cstdint>

namespace coreplayer {

// Y, U (Cb), V (Cr) and alpha plane pointers, each at the first visible pixel; alpha
// is null for a picture without it.
struct PlaneTable {
    const uint8_t* y = nullptr;
    const uint8_t* u = nullptr;
    const uint8_t* v = nullptr;
    const uint8_t* a = nullptr;
};

// A pixel buffer given to or taken from the converters. A 32-bit pixel is the native
// word 0xAARRGGBB; a 24-bit pixel is the bytes blue, green, red; a 32-bit source pixel
// for RGB to YUV is blue, green, red and an ignored byte.
struct PixelBufferDesc {
    static constexpr uint32_t kFormat24 = 2;
    static constexpr uint32_t kFormat32 = 3;

    uint32_t format = kFormat32;
    uint32_t width = 0;
    uint32_t height = 0;
    uint64_t bottomUp = 0;  // nonzero: the first row in memory is the image's bottom row
    uint32_t stride = 0;    // bytes between rows in memory
    uint8_t* pixels = nullptr;
};

class YuvRgbConverter {
public:
    // A converter for the matrix (0 BT.601, 1 BT.709, 2 SMPTE 240M, 3 FCC, others as
    // 0) and range, or null when memory runs out.
    static YuvRgbConverter* create(int32_t matrix, bool fullRange);
    ~YuvRgbConverter() = default;

    // Rebuilds the tables unless they were built for this matrix and range.
    void setMatrix(int32_t matrix, bool fullRange);
    int32_t matrix() const { return m_matrix; }
    bool fullRange() const { return m_fullRange; }

    // One opaque pixel 0xFFRRGGBB.
    uint32_t convert(uint8_t y, uint8_t u, uint8_t v) const { return withLuma(chroma(u, v), y); }
    // The chroma part of a pixel's sum, shared by the pixels of one chroma sample.
    uint32_t chroma(uint8_t u, uint8_t v) const { return m_cr[v] + m_cb[u] + 0x7FDFF800u; }
    uint32_t withLuma(uint32_t chromaSum, uint8_t y) const {
        uint32_t sum = m_luma[y] + chromaSum;
        if (sum & 0x40100400u) [[unlikely]]
            sum = saturate(sum);
        return 0xFF000000u | ((sum >> 6) & 0xFF0000u) | ((sum >> 4) & 0xFF00u) | ((sum >> 2) & 0xFFu);
    }

    // `count` opaque pixels of one picture row from the start of its luma and chroma rows.
    void convertRow(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint32_t count,
                    uint32_t* out) const;

private:
    YuvRgbConverter() = default;
    static uint32_t saturate(uint32_t sum);

    uint32_t m_luma[256] = {};
    uint32_t m_cr[256] = {};
    uint32_t m_cb[256] = {};
    // The lane terms: luma in blue, green and red; Cb in blue and green; Cr in green and
    // red, with alpha 255.
    uint64_t m_lumaLanes[256] = {};
    uint64_t m_cbLanes[256] = {};
    uint64_t m_crLanes[256] = {};
    int32_t m_matrix = -1;
    bool m_fullRange = false;
};

// The picture fields every software codec handle carries; the conversion entry points
// read a handle through these only. The planes belong to the codec.
struct SoftwareVideoHandle {
    YuvRgbConverter* converter = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    PlaneTable planes;
    uint32_t lumaStride = 0;
    uint32_t chromaStride = 0;
    uint32_t alphaStride = 0;
};

// The result of a conversion into a destination format other than 32-bit pixels.
constexpr int32_t kUnsupportedDestination = 50;

// Converts a whole picture into the 32-bit buffer `dest`; a destination smaller than
// the picture receives nothing. With an alpha plane, a pixel of alpha 0 is 0 and the
// colour channels of the others are lowered to their alpha. Returns 0.
int32_t convertYuvFrame(const YuvRgbConverter& converter, int32_t width, int32_t height,
                        const PlaneTable& planes, uint32_t lumaStride, uint32_t chromaStride,
                        uint32_t alphaStride, const PixelBufferDesc& dest);
// The handle's picture into `dest`: 0, or `kUnsupportedDestination` for a format other
// than 32-bit pixels. A null destination or a handle without a picture writes nothing.
int32_t convertPictureToBuffer(const SoftwareVideoHandle* handle, const PixelBufferDesc* dest);
// `count` pixels of row y from column x (16.16 positions, integer parts used); a run
// that leaves the picture, or a handle without a picture, gives opaque black.
int32_t convertRow32(const SoftwareVideoHandle* handle, int32_t x, int32_t y, uint32_t count, uint32_t* out);
int32_t convertPixel32(const SoftwareVideoHandle* handle, int32_t x, int32_t y, uint32_t* out);
// 16-bit forms: format 4 is 1-5-5-5, any other 5-6-5; outside the picture the pixels
// are 0.
int32_t convertRow16(const SoftwareVideoHandle* handle, int32_t x, int32_t y, uint32_t count, uint16_t* out,
                     uint32_t format);
int32_t convertPixel16(const SoftwareVideoHandle* handle, int32_t x, int32_t y, uint16_t* out,
                       uint32_t format);

// Captured RGB frames into Y, U and V planes of `dstWidth` x `dstHeight` (luma stride
// dstWidth, chroma stride dstWidth / 2), which must be at least the source's size; the
// part of the planes beyond the source repeats its last samples. Return 0.
struct YuvPlanesOut {
    uint8_t* y = nullptr;
    uint8_t* u = nullptr;
    uint8_t* v = nullptr;
};
int32_t rgb24ToYuv420(const PixelBufferDesc& src, uint32_t dstWidth, uint32_t dstHeight,
                      const YuvPlanesOut& dst);
int32_t rgb32ToYuv420(const PixelBufferDesc& src, uint32_t dstWidth, uint32_t dstHeight,
                      const YuvPlanesOut& dst);

}  // namespace coreplayer
