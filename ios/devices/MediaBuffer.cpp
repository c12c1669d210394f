/*
 * Encodes a picked image into bytes on first demand and serves ranges of them to the media source.
 * Loading has to succeed before the size or the bytes mean anything: until then the buffer is
 * empty and reports size 0.
 */
#include "ios/devices/MediaBuffer.h"

#include <cstring>
#include <optional>

#include "host/coregraphics/CGBitmapContext.h"
#include "host/uikit/UIImageRepresentation.h"

namespace ios {

// A failed encoding keeps the image, so a later call can try again; success releases it, and
// further calls return at once.
bool MediaBuffer::loadDataBuffer() {
    if (m_dataBufferLoaded) return true;
    if (!m_uiimage) return false;
    const host::CGImageRef& pixels = m_uiimage->CGImage();
    const uint32_t alpha = pixels ? host::CGImageGetAlphaInfo(pixels) : host::kCGImageAlphaNone;
    // Values 5 and 6 are the layouts with a skipped alpha byte, so they count as opaque and go to
    // JPEG.
    const bool withAlpha =
        (alpha >= host::kCGImageAlphaPremultipliedLast && alpha <= host::kCGImageAlphaFirst) || alpha >= 7;
    std::optional<std::vector<uint8_t>> data = withAlpha ? host::UIImagePNGRepresentation(*m_uiimage)
                                                         : host::UIImageJPEGRepresentation(*m_uiimage, 0.9);
    if (!data) return false;
    m_databuffer = std::move(*data);
    m_dataBufferLoaded = true;
    m_uiimage.reset();
    return true;
}

bool MediaBuffer::readBufferTo_ofSize_fromOffset(void* destination, uint32_t size, uint32_t offset) const {
    // The offset is tested first because the subtraction is unsigned and would wrap. With 10 bytes
    // and offset 8, a size of 2 passes and 3 fails; offset 10 passes only with size 0.
    if (offset > m_databuffer.size() || m_databuffer.size() - offset < size) return false;
    if (size) std::memcpy(destination, m_databuffer.data() + offset, size);
    return true;
}

bool ImageMediaSource::read(void* destination, uint32_t offset, uint32_t size) {
    return m_buffer && m_buffer->readBufferTo_ofSize_fromOffset(destination, size, offset);
}

}  // namespace ios
