#pragma once
// A JPEG XR file of one image into 32-bit premultiplied 0xAARRGGBB words: the
// container is parsed, the codestream decoded through JxrCodec, and the alpha taken
// from the codestream's alpha plane or from the container's separate alpha
// codestream. Gray, RGB, BGR, RGBE and CMYK pictures of every bit depth, with or
// without alpha, are drawn: their samples become 8-bit (floats through the sRGB curve,
// but for the linear premultiplied float format), straight colours are premultiplied,
// those of the premultiplied formats kept, each cut to its alpha. The result codes are the codec's (0
// success, negative refusals), and nothing is written into the caller's pixels unless the whole image
// decoded.

#include <cstddef>
#include <cstdint>

#include "codecs/image/ImageStream.h"

namespace codecs::jpegxr {

// lrint(255 x sRGB(value / 255)) of an 8-bit linear value.
uint8_t srgbEncode8(uint8_t value);

class JxrImage {
public:
    // `data` stays the caller's and must outlive the reader.
    JxrImage(const uint8_t* data, size_t length, ImageSizeLimit* limit)
        : m_data(data), m_length(length), m_limit(limit) {}

    // The size, the has-alpha answer and whether the pixel format can be drawn.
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
