/*
 * Allocates the pixel storage and counts base-address locks; the free functions forward to the
 * buffer and turn a null reference into an error status or a size of 0.
 */
#include "host/corevideo/CVPixelBuffer.h"

namespace host {

// Four bytes per pixel without row padding, zeroed at first: 3 by 2 pixels take 24 bytes.
CVPixelBuffer::CVPixelBuffer(size_t width, size_t height)
    : m_width(width), m_height(height), m_pixels(width * height * 4) {}

int32_t CVPixelBuffer::lockBaseAddress() {
    // Locks nest: after two locks, one unlock still leaves the address readable.
    ++m_locks;
    return kCVReturnSuccess;
}

// An unlock without a lock is refused, so a caller's imbalance shows in its status.
int32_t CVPixelBuffer::unlockBaseAddress() {
    if (m_locks == 0) return kCVReturnInvalidArgument;
    --m_locks;
    return kCVReturnSuccess;
}

int32_t CVPixelBufferLockBaseAddress(const CVPixelBufferRef& buffer, uint64_t) {
    return buffer ? buffer->lockBaseAddress() : kCVReturnInvalidArgument;
}

int32_t CVPixelBufferUnlockBaseAddress(const CVPixelBufferRef& buffer, uint64_t) {
    return buffer ? buffer->unlockBaseAddress() : kCVReturnInvalidArgument;
}

size_t CVPixelBufferGetWidth(const CVPixelBufferRef& buffer) {
    return buffer ? buffer->width() : 0;
}
size_t CVPixelBufferGetHeight(const CVPixelBufferRef& buffer) {
    return buffer ? buffer->height() : 0;
}

}  // namespace host
