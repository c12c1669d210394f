/*
 * Lays CoreGraphics bitmap contexts over canvas pixels, either allocated here or lent by an owner.
 * For its own memory `realize` allocates through the subclass's `allocatePixels` and makes the
 * context at once. For lent memory it only settles the pixel layout, and `cgContext` makes the
 * context once pixels have been set, so `realize` has to come first. Unlocking a screen canvas
 * passes the locked rows on to the display context.
 */
#include "render/gpu/context/IOSBitmapSurface.h"

#include <cstdlib>

#include "render/gpu/context/IOSSoftwareDisplayContext.h"

namespace render {

namespace {

constexpr uintptr_t kPixelAlignment = 16;

}  // namespace

IOSBitmapSurface::IOSBitmapSurface(CanvasFactory* factory, int32_t width, int32_t height, uint32_t kind,
                                   uint32_t flags, int32_t maxSurfaceSize)
    : Canvas(factory, width, height, kind, flags), endAddress(nullptr), maxSurfaceSize(maxSurfaceSize) {}

IOSBitmapSurface::~IOSBitmapSurface() {
    releaseGraphics();
}

bool IOSBitmapSurface::fitsLargestSurface() const {
    const int32_t w = width.get(), h = height.get();
    return w > 0 && h > 0 && w <= maxSurfaceSize && h <= maxSurfaceSize;
}

bool IOSBitmapSurface::realize() {
    // These fields are set for lent pixels too, since `cgContext` reads them when it makes the
    // context later.
    if (!colorSpace) colorSpace = host::CGColorSpaceCreateDeviceRGB();
    const bool sixteenBit = kind.get() == kRGB555;
    const size_t bits = size_t(bitsPerPixel(kind.get()));
    bitsPerComponent = sixteenBit ? 5 : 8;
    bitmapInfo = sixteenBit ? kBitmapInfo16 : kBitmapInfo32;
    if (usesExternalPixels()) return true;
    if (!fitsLargestSurface() || m_cgContext) return false;
    const size_t w = size_t(width.get()), h = size_t(height.get());
    // A row 100 pixels wide takes 100 * 32 / 8 = 400 bytes at 32 bits per pixel, and 200 at 16.
    const size_t stride = w * bits / 8;
    uint8_t* pixels = allocatePixels(stride * h);
    if (!pixels) return false;
    rowBytes = int32_t(stride);
    baseAddress = pixels;
    endAddress = pixels + stride * h;
    m_cgContext = host::CGBitmapContextCreate(pixels, w, h, bitsPerComponent, stride, colorSpace, bitmapInfo);
    return m_cgContext != nullptr;
}

host::CGContextRef IOSBitmapSurface::cgContext() {
    if (usesExternalPixels() && !m_cgContext && externalPixels && fitsLargestSurface()) {
        m_cgContext =
            host::CGBitmapContextCreate(externalPixels, size_t(width.get()), size_t(height.get()),
                                        bitsPerComponent, size_t(rowBytes.get()), colorSpace, bitmapInfo);
    }
    // The condition covers the whole "or": with neither own nor lent pixels the answer is null,
    // even if a context exists.
    return hasPixels() || externalPixels ? m_cgContext : nullptr;
}

bool IOSBitmapSurface::setExternalPixels(void* pixels) {
    externalPixels = pixels;
    baseAddress = static_cast<uint8_t*>(pixels);
    return true;
}

void IOSBitmapSurface::dropExternalPixels() {
    if (usesExternalPixels()) {
        // The context points into the lent memory, so it goes together with the pointer. A context
        // over the surface's own pixels stays.
        host::CGContextRelease(m_cgContext);
        m_cgContext = nullptr;
    }
    externalPixels = nullptr;
    if (usesExternalPixels()) baseAddress = nullptr;
}

void IOSBitmapSurface::releaseBitmapContext() {
    host::CGContextRelease(m_cgContext);
    m_cgContext = nullptr;
}

// Both the texture's destructor and the base destructor run this, so the pointers are cleared for
// the second pass to find nothing left to release.
void IOSBitmapSurface::releaseGraphics() {
    host::CGContextRelease(m_cgContext);
    m_cgContext = nullptr;
    host::CGColorSpaceRelease(colorSpace);
    colorSpace = nullptr;
}

IOSBitmapTexture::IOSBitmapTexture(IOSSoftwareDisplayContext* context, CanvasFactory* factory, int32_t width,
                                   int32_t height, uint32_t kind, uint32_t flags, int32_t maxSurfaceSize)
    : IOSBitmapSurface(factory, width, height, kind, flags, maxSurfaceSize), context(context) {}

IOSBitmapTexture::~IOSBitmapTexture() {
    // The bitmap context draws into `rawAllocation`, so it is released before the block is freed;
    // the base destructor would come too late for that.
    releaseGraphics();
    std::free(rawAllocation);
}

std::unique_ptr<IOSBitmapTexture> IOSBitmapTexture::create(IOSSoftwareDisplayContext* context,
                                                           CanvasFactory* factory, int32_t width,
                                                           int32_t height, uint32_t kind, uint32_t flags,
                                                           int32_t maxSurfaceSize) {
    if (!(flags & kMemoryBacked)) return nullptr;
    auto texture =
        std::make_unique<IOSBitmapTexture>(context, factory, width, height, kind, flags, maxSurfaceSize);
    if (!texture->realize()) return nullptr;
    return texture;
}

uint8_t* IOSBitmapTexture::allocatePixels(size_t byteCount) {
    if (byteCount > SIZE_MAX - (kPixelAlignment - 1)) return nullptr;
    std::free(rawAllocation);
    rawAllocation = std::malloc(byteCount + kPixelAlignment - 1);
    if (!rawAllocation) return nullptr;
    // Rounds up to the next multiple of 16: a block at 0x1008 gives 0x1008 + 15 = 0x1017, masked
    // to 0x1010. At most the 15 extra bytes are skipped.
    uintptr_t start =
        (reinterpret_cast<uintptr_t>(rawAllocation) + kPixelAlignment - 1) & ~(kPixelAlignment - 1);
    return reinterpret_cast<uint8_t*>(start);
}

void IOSBitmapTexture::afterUnlock(uint32_t unlockFlags) {
    // Recorded ahead of the early returns, so the range follows the last lock even when nothing is
    // uploaded.
    firstDirtyRow = lockRect.ymin;
    endDirtyRow = lockRect.ymax;
    if (unlockFlags & kUnchanged) return;
    if (!(flags & kScreenCanvas) || !context) return;
    context->uploadRows(*this, firstDirtyRow, endDirtyRow);
}

}  // namespace render
