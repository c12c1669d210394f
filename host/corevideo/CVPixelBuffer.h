#pragma once
// A pixel buffer: one plane of 32-bit BGRA pixels (bytes B, G, R, A), rows of
// `bytesPerRow` bytes. A buffer is shared by counted references (`CVPixelBufferRef`);
// its base address may be read only between a lock and its unlock, so the buffer
// counts its locks and answers a null address while none is held.

#include <cstdint>
#include <memory>
#include <vector>

#include "host/corevideo/CVPixelFormatType.h"

namespace host {

inline constexpr int32_t kCVReturnSuccess = 0;
inline constexpr int32_t kCVReturnInvalidArgument = -6661;
inline constexpr int32_t kCVReturnUnsupported = -6663;

class CVPixelBuffer {
public:
    CVPixelBuffer(size_t width, size_t height);

    size_t width() const { return m_width; }
    size_t height() const { return m_height; }
    size_t bytesPerRow() const { return m_width * 4; }
    uint32_t pixelFormat() const { return kCVPixelFormatType_32BGRA; }
    // The pixels for the one who fills the buffer (a decoder, a test).
    uint8_t* pixels() { return m_pixels.data(); }
    const uint8_t* pixels() const { return m_pixels.data(); }

    int32_t lockBaseAddress();
    int32_t unlockBaseAddress();
    bool isLocked() const { return m_locks > 0; }
    // Null while no lock is held.
    uint8_t* baseAddress() { return m_locks > 0 ? m_pixels.data() : nullptr; }

private:
    size_t m_width;
    size_t m_height;
    std::vector<uint8_t> m_pixels;
    int32_t m_locks = 0;
};

using CVPixelBufferRef = std::shared_ptr<CVPixelBuffer>;

int32_t CVPixelBufferLockBaseAddress(const CVPixelBufferRef& buffer, uint64_t lockFlags);
int32_t CVPixelBufferUnlockBaseAddress(const CVPixelBufferRef& buffer, uint64_t unlockFlags);
size_t CVPixelBufferGetWidth(const CVPixelBufferRef& buffer);
size_t CVPixelBufferGetHeight(const CVPixelBufferRef& buffer);

}  // namespace host
