/*
 * Computes the byte count in 64 bits so that a large size is caught before it can wrap, then
 * allocates once; rowBytes stays 0 without memory.
 */
#include "render/bitmaps/HeapCanvas.h"

#include <new>

namespace render {

HeapCanvas::HeapCanvas(CanvasFactory* factory, int32_t width, int32_t height, uint32_t kind)
    : Canvas(factory, width, height, kind, kMemoryBacked) {
    if (width < 1 || height < 1) return;
    const int64_t rowByteCount = int64_t(width) * (bitsPerPixel(kind) / 8);
    const int64_t byteCount = rowByteCount * height;
    if (byteCount >= (int64_t(1) << 31)) return;
    m_pixels.reset(new (std::nothrow) uint8_t[size_t(byteCount)]());
    if (m_pixels) rowBytes = int32_t(rowByteCount);
}

}  // namespace render
