#pragma once
// Canvases whose pixels the drawing layer (`host/coregraphics`) can draw too: a bitmap
// context is laid over the canvas's own pixel memory. `IOSBitmapTexture` is the bitmap
// surface display contexts make, and the stage canvas of the software display context,
// whose unlocks upload the changed rows to that context's screen texture.
//
// A realised surface's pixels are `rowBytes` × height bytes from the base address to
// `endAddress`, with rowBytes = width × bytes per pixel: 16-bit pixels for kind 0 and
// 32-bit ones otherwise. Realisation refuses a side that is not positive or lies above
// the surface's largest size, and computes every byte count in size_t, so no accepted
// size overflows. The base address, row bytes and end address are guarded fields: a
// value that disagrees with its copy stops the process. A surface with external pixels
// (`kExternalPixels`) draws into memory its owner lends and allocates none.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "host/coregraphics/CGBitmapContext.h"
#include "host/coregraphics/CGColorSpace.h"
#include "render/bitmaps/Canvas.h"
#include "render/bitmaps/ShadowedField.h"

namespace render {

class IOSSoftwareDisplayContext;

class IOSBitmapSurface : public Canvas {
public:
    static constexpr uint32_t kExternalPixels = 0x40;
    // The stage canvas of the software display context: its unlocks reach the screen.
    static constexpr uint32_t kScreenCanvas = 0x800;
    // 32-bit little-endian with the first component skipped, and its 16-bit twin.
    static constexpr host::CGBitmapInfo kBitmapInfo32 =
        host::kCGBitmapByteOrder32Little | host::kCGImageAlphaNoneSkipFirst;
    static constexpr host::CGBitmapInfo kBitmapInfo16 =
        host::kCGBitmapByteOrder16Little | host::kCGImageAlphaNoneSkipFirst;

    IOSBitmapSurface(CanvasFactory* factory, int32_t width, int32_t height, uint32_t kind, uint32_t flags,
                     int32_t maxSurfaceSize);
    ~IOSBitmapSurface() override;

    // Lays out and maps the pixels and makes the bitmap context over them; false for a
    // refused size or when memory or the context cannot be had.
    bool realize();
    // The bitmap context; over external pixels it is made at the first ask.
    host::CGContextRef cgContext();
    bool setExternalPixels(void* pixels);
    void dropExternalPixels();
    bool hasPixels() override { return baseAddress.get() != nullptr; }
    // Releases the bitmap context and the colour space.
    void releaseGraphics();
    // Releases only the bitmap context; over external pixels the next ask makes it again.
    void releaseBitmapContext();

    bool usesExternalPixels() const { return flags & kExternalPixels; }
    bool fitsLargestSurface() const;

    void* externalPixels = nullptr;
    uint32_t bitsPerComponent = 0;
    host::CGColorSpaceRef colorSpace = nullptr;
    host::CGBitmapInfo bitmapInfo = 0;
    ShadowedField<uint8_t*> endAddress;
    const int32_t maxSurfaceSize;

protected:
    // `byteCount` bytes of pixel memory; null when there is none.
    virtual uint8_t* allocatePixels(size_t byteCount) = 0;

private:
    host::CGContextRef m_cgContext = nullptr;
};

class IOSBitmapTexture : public IOSBitmapSurface {
public:
    IOSBitmapTexture(IOSSoftwareDisplayContext* context, CanvasFactory* factory, int32_t width,
                     int32_t height, uint32_t kind, uint32_t flags, int32_t maxSurfaceSize);
    ~IOSBitmapTexture() override;

    // A realised texture, only for memory-backed flags (`kMemoryBacked`); null otherwise
    // or when realisation fails.
    static std::unique_ptr<IOSBitmapTexture> create(IOSSoftwareDisplayContext* context,
                                                    CanvasFactory* factory, int32_t width, int32_t height,
                                                    uint32_t kind, uint32_t flags, int32_t maxSurfaceSize);

    void unlockPixels(uint32_t unlockFlags) override { afterUnlock(unlockFlags); }
    // The rows of the last lock changed (unless bit 0 says nothing did): a screen
    // canvas uploads them to its context's texture.
    void afterUnlock(uint32_t unlockFlags);

    // The unaligned block the pixels start in, at its first 16-byte boundary.
    void* rawAllocation = nullptr;
    IOSSoftwareDisplayContext* const context;
    // The row range of the last unlock, first row and end row.
    int32_t firstDirtyRow = 0;
    int32_t endDirtyRow = 0;

protected:
    uint8_t* allocatePixels(size_t byteCount) override;
};

}  // namespace render
