#pragma once
// The one bitmap object of the engine: behind every bitmap character, script bitmap,
// video frame shown as a bitmap and half-size (mip) level. It holds pixels in one of
// seven formats:
//   0, 1, 2, 3  palette indices of 1, 2, 4 and 8 bits (most significant first),
//   4           16-bit 5-5-5 RGB,
//   5           32-bit premultiplied 0xAARRGGBB words,
//   6           pixels of an external frame source, no buffer of its own.
//
// A bitmap is empty (no size), described (format and size, no pixels: purged, or not
// decoded yet), with pixels, locked (lockCount above 0 and lockedBits == bits; every
// pixel read goes through lockedBits), attached (it presents a canvas's pixels; lock
// and unlock do nothing) or external (format 6). Pixels come back on demand through
// `ensureBits`, which asks the cache item to rebuild them.
//
// Sizes, the format and the pixel pointers are shadowed fields: a read whose shadow
// does not match stops the process.

#include <cstdint>

#include "base/containers/SharedDataBuffer.h"
#include "base/threads/PlatformCondition.h"
#include "base/threads/PlatformCriticalSection.h"
#include "render/bitmaps/ShadowedField.h"
#include "render/gpu/context/GpuSurface.h"
#include "render/soft/raster/RGBI.h"

namespace render {

class BitmapCache;
class BitmapCacheItem;
class BitmapDecodeService;
class FrameSource;
class Canvas;
class GPURenderInterface;
class GpuSurface;
struct SBitmapCoreHandle;

class SBitmapCore {
public:
    enum Format : int32_t {
        kIndexed1 = 0,
        kIndexed2 = 1,
        kIndexed4 = 2,
        kIndexed8 = 3,
        kRGB555 = 4,
        kARGB32 = 5,
        kExternal = 6,
    };
    static constexpr int32_t kUnknownSourceLength = 0x7FFFFFFF;
    // Pixels are never taken for a buffer this large.
    static constexpr int64_t kMaxPixelBytes = 0x80000000;
    // The border check reads bitmaps of at most this many pixels.
    static constexpr int64_t kMaxBorderCheckPixels = 0x40000;

    using FetchPixel = RGBI (*)(SBitmapCore& bitmap, int32_t x, int32_t y);

    SBitmapCore();
    // A bitmap that decodes from a defining tag inside the movie's data.
    SBitmapCore(Zunder::SharedDataBuffer* movieData, const uint8_t* tag, int32_t length);
    virtual ~SBitmapCore();
    SBitmapCore(const SBitmapCore&) = delete;
    SBitmapCore& operator=(const SBitmapCore&) = delete;

    void reset(bool clearHandle);

    // `paletteWithCount` is a count word followed by that many 0xAARRGGBB entries.
    bool allocBits(int32_t format, int32_t width, int32_t height, const uint32_t* paletteWithCount,
                   bool roundRowTo32, bool noMips);
    void lockBits(bool forWriting);
    void unlockBits();
    // The locked pixels, or null for a caller that has not locked.
    uint8_t* getBits();
    bool hasBits() const { return attached || bits.get() != nullptr; }
    void ensureBits();
    void releaseBits(bool deleteMips);
    void invalidateTexture(GPURenderInterface* renderInterface, int32_t flag);

    void attachCanvas(Canvas* canvas, int32_t w, int32_t h);
    void setFrameSource(FrameSource* source);

    // The bitmap of half the size, made on first use with a mip-level cache item in
    // `cache`; none for odd or tiny sizes, or when mip levels are refused.
    SBitmapCore* getHalfSizeLevel(BitmapCache* cache, BitmapDecodeService* decoder);
    // The same, made with the cache and the decoder of this bitmap's own cache item, so
    // a renderer that knows neither can use the levels; none for a bitmap without an
    // item or whose item cannot rebuild pixels.
    SBitmapCore* getHalfSizeLevel();
    void deleteMipLevels();
    // Pixels of this rectangle changed: each smaller level that has pixels rebuilds
    // the halved rectangle.
    void propagateDirtyRect(BitmapDecodeService* decoder, int32_t x0, int32_t y0, int32_t x1, int32_t y1);

    void checkTransparentBorder();
    bool isTransparent(BitmapDecodeService* decoder);

    // The GPU side: a texture of this bitmap or of a smaller level is made, uploaded and
    // bound for drawing, skipping up to `levelsToSkip` levels; when that fails every
    // level from the full size down is tried.
    bool bindTexture(GPURenderInterface* renderInterface, int32_t a, int32_t levelsToSkip, int32_t b);
    int32_t textureQuery(int32_t a, int32_t b) { return gpuTexture ? gpuTexture->query(a, b) : 0; }
    // Bit 0x20 when mip levels can be made of an even-sized bitmap, 0x4 when it is
    // transparent, on top of what the interface gives for the texture format.
    uint32_t textureFlags(GPURenderInterface* renderInterface);
    void invalidateAllLevels();
    void markTexturesStale();
    static int32_t textureFormatFor(int32_t format);

    void setFormat(int32_t format);
    static int32_t bitsPerPixel(int32_t format);
    static int64_t rowBytesFor(int32_t format, int32_t width);
    const uint32_t* getPalette();

    // The smoothed read of one pixel for a bitmap fill at 16.16 bitmap coordinates (u, v):
    // an area average where the fill's inverse steps shrink the bitmap, bilinear
    // otherwise (always for a blended fill of a bitmap with a transparent border), and
    // the nearest pixel where an average finds nothing. Formats 3, 4 and 5 are read.
    void sampleClamped(int32_t u, int32_t v, RGBI& out, int32_t blendMode, int32_t stepA, int32_t stepB,
                       int32_t stepC, int32_t stepD);

    int32_t getWidth() const { return width.get(); }
    int32_t getHeight() const { return height.get(); }
    RGBI fetch(int32_t x, int32_t y) { return fetchPixel(*this, x, y); }

    // The fields, in the order the bitmap keeps them.
    GpuSurface* gpuTexture = nullptr;
    GPURenderInterface* gpuRenderInterface = nullptr;
    ShadowedField<uint8_t*> bits;
    ShadowedField<uint8_t*> lockedBits;
    uint32_t* palette = nullptr;  // count word, then 256 entries
    ShadowedField<int32_t> format;
    ShadowedField<int32_t> width;
    ShadowedField<int32_t> height;
    ShadowedField<int32_t> rowBytes;
    uint32_t lockCount = 0;
    uint32_t pinCount = 0;
    BitmapCacheItem* cacheItem = nullptr;
    SBitmapCore* mipParent = nullptr;
    Zunder::SharedDataBuffer* sourceData = nullptr;
    const uint8_t* sourceTag = nullptr;
    int32_t sourceLength = 0;
    // The tag's place in `sourceData`, whose bytes may move while a movie arrives:
    // decoding reads from there, not through `sourceTag`.
    int32_t sourceOffset = 0;
    uint8_t videoColourInfo[16] = {};
    uint32_t videoColourPairs[2] = {1, 1};
    uint8_t transparent = 0;
    uint8_t attached = 0;
    uint8_t releaseWhenUnshared = 0;
    uint8_t transparencyAfterDecode = 0;
    Zunder::PlatformCriticalSection lock;
    Zunder::PlatformCondition decodeDone;
    uint8_t decodeQueued = 0;
    uint8_t decodeRunning = 0;
    uint8_t releasePending = 0;
    uint8_t releasePendingDeleteMips = 0;
    uint8_t invalidatePending = 0;
    uint8_t noMipLevels = 0;
    uint8_t usesSharedJpegTables = 0;
    uint8_t bitsFromFrameSource = 0;
    SBitmapCore* mipChild = nullptr;
    SBitmapCoreHandle* handle = nullptr;
    FrameSource* frameSource = nullptr;
    FetchPixel fetchPixel;
    uint8_t borderTransparent = 0;
    uint8_t borderChecked = 0;

private:
    void forgetPixels();
    bool drawLevel(GPURenderInterface* renderInterface, int32_t a, int32_t b);
    // The pixel at a position inside the bitmap for the formats the sampler reads;
    // false for the others.
    bool readForSampling(int32_t x, int32_t y, RGBI& out);
    bool averageArea(int32_t u, int32_t v, int32_t sx, int32_t sy, int32_t blendMode, RGBI& out);
};

// The holders of one shared bitmap: characters, bitmap fills and script bitmaps.
struct SBitmapCoreHandle {
    SBitmapCore* bitmap = nullptr;
    int32_t holders = 0;

    // A new handle with one holder, linked from the bitmap.
    static SBitmapCoreHandle* create(SBitmapCore* bitmap);
    // Drops a holder. With one holder left, a bitmap marked releaseWhenUnshared gives
    // its pixels back; with none, the handle is freed and the bitmap deleted unless
    // `detachOnly`.
    static void release(SBitmapCoreHandle* handle, bool detachOnly);
};

// Marks the bitmap and all its smaller levels to release their pixels when only one
// holder is left.
void markReleaseWhenUnshared(SBitmapCore* bitmap);

}  // namespace render
