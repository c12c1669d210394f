#pragma once
// The JPEG XR decoder of image tags (decoder kind 4): created over the tag's image
// bytes, it reads the header (size, alpha, and whether transparency is learnt only by
// decoding: never, for JPEG XR) and then decodes into a bitmap of format 5 (32-bit
// premultiplied words), which it allocates at the header's size once the owner's
// size limit allows that size. A failed decode leaves the bitmap without pixels.

#include <cstddef>
#include <cstdint>

#include "codecs/image/jpegxr/JxrImage.h"

namespace render {
class SBitmapCore;
}

namespace stage3d {

class JxrBitmapDecoder {
public:
    // `data` stays the caller's and must outlive the decoder; `limit` is asked before
    // anything the size of the image is made.
    JxrBitmapDecoder(const uint8_t* data, size_t length, codecs::ImageSizeLimit* limit)
        : m_image(data, length, limit), m_limit(limit) {}

    // False when the data is no JPEG XR file of a format that draws, or its size is
    // refused (`limitHit`).
    bool readHeader();
    int32_t width() const { return m_image.width(); }
    int32_t height() const { return m_image.height(); }
    bool hasAlpha() const { return m_image.hasAlpha(); }
    bool transparencyAfterDecode() const { return false; }

    // After readHeader: the bitmap's pixels. False when the size is refused or cannot
    // be allocated (`limitHit`) or the data fails to decode.
    bool decode(render::SBitmapCore& bitmap);
    // Whether the last failure was the size limit's (or memory's).
    bool limitHit() const { return m_limitHit; }

private:
    codecs::jpegxr::JxrImage m_image;
    codecs::ImageSizeLimit* m_limit;
    bool m_headerRead = false;
    bool m_limitHit = false;
};

}  // namespace stage3d
