#pragma once
// A JPEG XR file of one image into 32-bit premultiplied 0xAARRGGBB words: the
// container is parsed, the codestream decoded through JxrCodec, and the alpha taken
// from the codestream's alpha plane or from the container's separate alpha
// codestream. Pictures of every pixel format are drawn: their samples become 8-bit
// (floats through the sRGB curve, but for the linear premultiplied float format), CMYK
// becomes RGB by its inks, YCC by the inverse colour transform with the chroma sample
// that covers each pixel, and N components show their first three as R, G, B. Straight
// colours are premultiplied, those of the premultiplied formats kept, each cut to its
// alpha. The result codes are the codec's (0 success, negative refusals), and nothing is
// written into the caller's pixels unless the whole image decoded.

#include <cstddef>
#include <cstdint>

#include "codecs/image/ImageStream.h"

namespace codecs::jpegxr {

// lrint(255 x sRGB(value / 255)) of an 8-bit linear value.
uint8_t srgbEncode8(uint8_t value);

// What the samples of one macroblock are, as the codec delivers them.
struct JxrSampleLayout {
    uint32_t pixelFormat = 0;    // the index in the pixel-format table
    uint32_t bitDepth = 1;       // the codestream's OUTPUT_BITDEPTH
    uint32_t colorFormat = 7;    // and its OUTPUT_CLR_FMT
    uint32_t alphaBitDepth = 1;  // OUTPUT_BITDEPTH of its alpha plane
    uint32_t channels = 3;       // values of a pixel before the alpha (4 for RGBE)
    bool alpha = false;          // an alpha value follows them
    bool planar = false;         // 256 values of each channel, then 256 of the alpha
    // Planar chroma (channels 1 and 2) at half the width (and height): 16 >> chromaShiftX
    // samples to a row.
    uint8_t chromaShiftX = 0, chromaShiftY = 0;
    bool alphaPlane = false;  // the samples of a separate alpha codestream
};

// One macroblock's 256 pixels as 8-bit gray (or the alpha plane's value), or R, G, B,
// each followed by its alpha when `outStride` leaves room (0 when the samples carry
// none), `outStride` values to a pixel.
void convertJxrSamples(const JxrSampleLayout& layout, const int32_t* samples, int32_t* out,
                       uint32_t outStride);

class JxrImage {
public:
    // `data` stays the caller's and must outlive the reader.
    JxrImage(const uint8_t* data, size_t length, ImageSizeLimit* limit)
        : m_data(data), m_length(length), m_limit(limit) {}

    // The size, the has-alpha answer and whether the pixel format is one of the table's.
    int32_t readHeader();
    // Writes height rows of width words at `pixels`, rows `rowBytes` apart.
    int32_t decode(uint8_t* pixels, int32_t rowBytes);

    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    bool hasAlpha() const { return m_alpha; }

private:
    const uint8_t* m_data;
    size_t m_length;
    ImageSizeLimit* m_limit;
    int32_t m_width = 0, m_height = 0;
    bool m_alpha = false;
    bool m_separateAlpha = false;
    bool m_headerRead = false;
    uint32_t m_pixelFormat = 0;
    uint32_t m_imageOffset = 0, m_imageBytes = 0, m_alphaOffset = 0, m_alphaBytes = 0;
    uint8_t m_imageBands = 255, m_alphaBands = 255;
};

}  // namespace codecs::jpegxr
