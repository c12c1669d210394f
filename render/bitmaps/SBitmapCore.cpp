/*
 * Holds a bitmap's pixels in one of several formats and hands them out as single pixels, smoothed
 * samples or GPU textures. Pixels may be absent at any time: ensureBits brings them back through
 * the cache item, lockBits publishes them in lockedBits for as long as a lock is held, and
 * releaseBits drops them but keeps format and size. Half-size levels form a chain through
 * mipChild, each owned by the larger one and filled on demand. The bitmap's lock guards the decode
 * flags, so a release or texture invalidation that arrives during a decode is only noted as
 * pending. Bitmaps attached to a canvas bypass the locking and cache paths.
 */
#include "render/bitmaps/SBitmapCore.h"

#include <algorithm>
#include <cstring>

#include "base/memory/CriticalSection.h"
#include "base/memory/SystemAlloc.h"
#include "render/bitmaps/BitmapCache.h"
#include "render/bitmaps/BitmapCacheItems.h"
#include "render/bitmaps/BitmapDecodeService.h"
#include "render/bitmaps/Canvas.h"
#include "render/bitmaps/FrameSource.h"
#include "render/gpu/context/GpuSurface.h"
#include "render/soft/raster/PixelTables.h"

namespace render {

namespace {

constexpr RGBI kOpaqueBlack{0, 0, 0, 255};
constexpr int32_t kPaletteWords = 257;  // count word and 256 entries

// Used for bitmaps of zero size or unknown format, which therefore read as opaque black, whereas a
// failed read of a known format gives an empty RGBI.
RGBI fetchDefault(SBitmapCore&, int32_t, int32_t) {
    return kOpaqueBlack;
}

// The row of a clamped position, or null when the pixels cannot be had.
const uint8_t* rowAt(SBitmapCore& bitmap, int32_t& x, int32_t& y) {
    // ensureBits sets lockedBits only under a held lock or for an attached canvas, so without
    // either the row is null and the fetchers return an empty pixel.
    if (!bitmap.bits.get()) bitmap.ensureBits();
    x = std::clamp(x, 0, std::max(bitmap.width.get() - 1, 0));
    y = std::clamp(y, 0, std::max(bitmap.height.get() - 1, 0));
    const uint8_t* pixels = bitmap.lockedBits.get();
    // The offset is computed in 64 bits because row times stride can exceed 32 bits in a large
    // bitmap.
    return pixels ? pixels + int64_t(y) * bitmap.rowBytes.get() : nullptr;
}

// Word 0 of the palette is the entry count, hence the 1 added to the index. The table has room for
// 256 entries and is zeroed when allocated, so an index past the count reads a zero word.
RGBI paletteEntry(const SBitmapCore& bitmap, uint32_t index) {
    return bitmap.palette ? RGBI::fromWord(bitmap.palette[1 + index]) : RGBI{};
}

// The leftmost pixel sits in the highest bits of its byte. With 2 bits per pixel, x = 5 lies in
// byte 1 at position 1, so the shift is 8 - 2 * 2 = 4 and bits 5 and 4 are taken.
template <int Bits>
RGBI fetchIndexed(SBitmapCore& bitmap, int32_t x, int32_t y) {
    const uint8_t* row = rowAt(bitmap, x, y);
    if (!row) return RGBI{};
    constexpr int kPerByte = 8 / Bits;
    const uint8_t byte = row[x / kPerByte];
    const int shift = 8 - Bits * (x % kPerByte + 1);
    return paletteEntry(bitmap, (byte >> shift) & ((1 << Bits) - 1));
}

// Blue is in the low five bits, then green, then red; the top bit is ignored and the result is
// opaque.
RGBI widenPixel555(uint16_t p) {
    return {Expand5[p & 31], Expand5[(p >> 5) & 31], Expand5[(p >> 10) & 31], 255};
}

RGBI fetchRGB555(SBitmapCore& bitmap, int32_t x, int32_t y) {
    const uint8_t* row = rowAt(bitmap, x, y);
    if (!row) return RGBI{};
    uint16_t p;
    std::memcpy(&p, row + 2 * x, 2);
    return widenPixel555(p);
}

// A bitmap with a transparent border reads transparent outside its inner pixels,
// before any clamping, so smoothed sampling fades out at the edge.
RGBI fetchARGB32(SBitmapCore& bitmap, int32_t x, int32_t y) {
    if (bitmap.borderTransparent &&
        (x < 1 || y < 1 || x >= bitmap.width.get() - 1 || y >= bitmap.height.get() - 1)) {
        return RGBI{};
    }
    const uint8_t* row = rowAt(bitmap, x, y);
    if (!row) return RGBI{};
    uint32_t word;
    std::memcpy(&word, row + 4 * x, 4);
    return RGBI::fromWord(word);
}

RGBI fetchExternal(SBitmapCore& bitmap, int32_t x, int32_t y) {
    if (!bitmap.frameSource) return RGBI{};
    x = std::clamp(x, 0, std::max(bitmap.width.get() - 1, 0));
    y = std::clamp(y, 0, std::max(bitmap.height.get() - 1, 0));
    // Starts at zero so that a source that writes nothing yields a zero pixel instead of an
    // indeterminate one.
    uint32_t word = 0;
    bitmap.frameSource->readPixel32(x, y, word);
    return RGBI::fromWord(word);
}

SBitmapCore::FetchPixel fetchFor(int32_t format) {
    switch (format) {
        case SBitmapCore::kIndexed1:
            return fetchIndexed<1>;
        case SBitmapCore::kIndexed2:
            return fetchIndexed<2>;
        case SBitmapCore::kIndexed4:
            return fetchIndexed<4>;
        case SBitmapCore::kIndexed8:
            return fetchIndexed<8>;
        case SBitmapCore::kRGB555:
            return fetchRGB555;
        case SBitmapCore::kARGB32:
            return fetchARGB32;
        case SBitmapCore::kExternal:
            return fetchExternal;
        default:
            return fetchDefault;
    }
}

}  // namespace

SBitmapCore::SBitmapCore() : fetchPixel(fetchDefault) {
    lock.initMutex();
    setFormat(kIndexed1);
    // setFormat has just chosen the one-bit fetcher; until there are pixels, reads should give
    // opaque black instead.
    fetchPixel = fetchDefault;
}

// The bitmap keeps its own reference on the movie data, because sourceTag points into that buffer
// and is read again whenever the pixels have to be rebuilt.
SBitmapCore::SBitmapCore(Zunder::SharedDataBuffer* movieData, const uint8_t* tag, int32_t length)
    : SBitmapCore() {
    sourceData = movieData;
    if (sourceData) sourceData->retain();
    sourceTag = tag;
    sourceLength = length;
    if (sourceData && tag) sourceOffset = int32_t(tag - sourceData->data);
}

// The order matters: releaseBits uses the cache item, the texture, the render interface and the
// lock, so all of them must still exist when it runs. The handle is released with detachOnly,
// which keeps it from deleting this bitmap a second time.
SBitmapCore::~SBitmapCore() {
    if (handle) SBitmapCoreHandle::release(handle, true);
    releaseBits(true);
    if (gpuTexture) gpuTexture->destroy();
    if (gpuRenderInterface) gpuRenderInterface->bitmapLeaves(this);
    delete cacheItem;
    lock.destroyMutex();
    if (sourceData) sourceData->release();
}

// Pixels, palette, cache item and half-size level are only forgotten here, not freed, so they must
// have been released or belong elsewhere before the call. The texture and the movie data are let
// go properly; the format stays, and so does the handle unless clearHandle is set.
void SBitmapCore::reset(bool clearHandle) {
    if (clearHandle) handle = nullptr;
    bits = nullptr;
    lockedBits = nullptr;
    rowBytes = 0;
    width = 0;
    height = 0;
    palette = nullptr;
    lockCount = 0;
    cacheItem = nullptr;
    mipParent = nullptr;
    frameSource = nullptr;
    mipChild = nullptr;
    transparent = attached = releaseWhenUnshared = transparencyAfterDecode = 0;
    decodeQueued = decodeRunning = releasePending = releasePendingDeleteMips = invalidatePending = 0;
    noMipLevels = usesSharedJpegTables = bitsFromFrameSource = 0;
    borderTransparent = borderChecked = 0;
    if (gpuTexture) gpuTexture->destroy();
    gpuTexture = nullptr;
    if (gpuRenderInterface) gpuRenderInterface->bitmapLeaves(this);
    gpuRenderInterface = nullptr;
    if (sourceData) sourceData->release();
    sourceData = nullptr;
    sourceTag = nullptr;
    sourceLength = 0;
    sourceOffset = 0;
    videoColourPairs[0] = videoColourPairs[1] = 1;
}

// Format and fetcher must change together; setting the format alone would leave reads using the
// old pixel layout.
void SBitmapCore::setFormat(int32_t newFormat) {
    format = newFormat;
    fetchPixel = fetchFor(newFormat);
}

int32_t SBitmapCore::bitsPerPixel(int32_t f) {
    static constexpr int32_t kBits[] = {1, 2, 4, 8, 16, 32, 32};
    return f >= 0 && f <= kExternal ? kBits[f] : 0;
}

// Rows of the formats below 32 bits are padded to whole 4-byte words: 33 one-bit pixels take (33 +
// 31) / 32 * 4 = 8 bytes, and 3 RGB555 pixels take (6 + 3) / 4 * 4 = 8. The sums are done in 64
// bits so that a huge width does not wrap.
int64_t SBitmapCore::rowBytesFor(int32_t f, int32_t w) {
    const int64_t pixels = w;
    switch (f) {
        case kIndexed1:
            return (pixels + 31) / 32 * 4;
        case kIndexed2:
            return (pixels + 15) / 16 * 4;
        case kIndexed4:
            return (pixels + 7) / 8 * 4;
        case kIndexed8:
            return (pixels + 3) / 4 * 4;
        case kRGB555:
            return (2 * pixels + 3) / 4 * 4;
        default:
            return 4 * pixels;
    }
}

bool SBitmapCore::allocBits(int32_t newFormat, int32_t w, int32_t h, const uint32_t* paletteWithCount,
                            bool roundRowTo32, bool noMips) {
    // The old pixel pointer is dropped without being freed, unlike the palette, so earlier pixels
    // must be released before the call.
    bits = nullptr;
    lockedBits = nullptr;
    Zunder::systemFree(palette);
    palette = nullptr;
    lockCount = 0;
    // The count is capped at 256 because the copy below goes into a table with room for exactly
    // that many entries.
    const uint32_t paletteCount = paletteWithCount ? std::min<uint32_t>(paletteWithCount[0], 256) : 0;
    transparent = 0;
    // One palette entry with alpha below 255 makes the whole bitmap transparent. Without a palette
    // the flag is left at 0, and whoever fills in the pixels has to set it.
    for (uint32_t i = 0; i < paletteCount; ++i) transparent |= (paletteWithCount[1 + i] >> 24) < 255;
    attached = transparencyAfterDecode = 0;
    noMipLevels = noMips;
    setFormat(newFormat);
    width = w;
    height = h;
    if (w == 0 || h == 0) fetchPixel = fetchDefault;
    int64_t stride = rowBytesFor(newFormat, w);
    // Rounds the stride up to a multiple of 32 bytes: 10 ARGB32 pixels take 40 bytes, which
    // becomes 64.
    if (roundRowTo32) stride = (stride + 31) / 32 * 32;
    rowBytes = int32_t(std::clamp<int64_t>(stride, 0, INT32_MAX));
    // External pixels come from the frame source, so success here leaves bits null.
    if (newFormat == kExternal) return true;
    if (paletteWithCount && newFormat < kRGB555) {
        palette = static_cast<uint32_t*>(Zunder::systemAlloc(
            kPaletteWords * sizeof(uint32_t), Zunder::kSystemAllocZero | Zunder::kSystemAllocMayFail));
        if (!palette) return false;
        palette[0] = paletteCount;
        std::memcpy(palette + 1, paletteWithCount + 1, paletteCount * sizeof(uint32_t));
    }
    // A zero width or height gives size 0 and so returns false, although format and size have been
    // set by then. The size uses the 64-bit stride, not the clamped rowBytes.
    const int64_t size = int64_t(h) * stride;
    if (size <= 0 || size >= kMaxPixelBytes) return false;
    bits = static_cast<uint8_t*>(
        Zunder::systemAlloc(size_t(size), Zunder::kSystemAllocZero | Zunder::kSystemAllocMayFail));
    // Passing the bitmap's own render interface releases the texture contents but keeps the bitmap
    // registered with that interface.
    invalidateTexture(gpuRenderInterface, 0);
    return bits.get() != nullptr;
}

// Each call on an unattached, non-external bitmap raises lockCount even when no pixels can be had,
// so it needs its unlockBits either way, and lockedBits must be checked for null. Attached
// canvases keep their pointer permanently and are not counted.
void SBitmapCore::lockBits(bool forWriting) {
    if (attached) {
        if (forWriting && gpuTexture) gpuTexture->willModify(gpuRenderInterface);
        return;
    }
    // Writing may change the border pixels, so the answer kept by checkTransparentBorder no longer
    // holds.
    if (forWriting) borderChecked = 0;
    if (format.get() == kExternal) return;
    const bool nested = lockCount++ > 0;
    // A nested lock has nothing to do once the pixels are there; if the outer lock failed to get
    // them, this one tries again.
    if (nested && lockedBits.get()) return;
    if (forWriting) invalidateTexture(gpuRenderInterface, 0);
    ensureBits();
    lockedBits = bits.get();
}

// Only the pointer is withdrawn when the last lock goes; the buffer in bits stays for the next
// lock. Surplus unlocks are ignored, so the count cannot go below zero.
void SBitmapCore::unlockBits() {
    if (attached || format.get() == kExternal || lockCount == 0) return;
    if (--lockCount == 0) lockedBits = nullptr;
}

// Returns lockedBits, not bits, so outside a lock the result is null even when ensureBits has just
// rebuilt the pixels.
uint8_t* SBitmapCore::getBits() {
    if (format.get() != kExternal && !lockedBits.get()) ensureBits();
    return lockedBits.get();
}

// Pixels come back through the cache item: first as they are; when that fails, after
// any background decode has finished and after making room in the cache for them.
void SBitmapCore::ensureBits() {
    if (!bits.get() && cacheItem) cacheItem->rebuild();
    if (!bits.get()) {
        {
            // The wait sits in a scope of its own so that the lock is free again before rebuild,
            // which may lead to methods that take it. The loop tests decodeQueued again after each
            // wake-up, since a wake-up alone does not prove that the decode has ended.
            Zunder::CriticalSectionLocker locker(&lock);
            while (decodeQueued) decodeDone.wait(&lock, Zunder::PlatformCondition::kWaitForever);
        }
        if (cacheItem) {
            if (cacheItem->cache) cacheItem->cache->purgeBytes(cacheItem->getSize());
            cacheItem->rebuild();
        }
    }
    // Keeps lockedBits in step when the pixels were rebuilt while a lock was already held.
    if (!attached && lockCount > 0) lockedBits = bits.get();
}

void SBitmapCore::releaseBits(bool deleteMips) {
    {
        Zunder::CriticalSectionLocker locker(&lock);
        // Freeing now would take the buffer from under the decoding thread, so the request and its
        // deleteMips choice are recorded and nothing is touched.
        if (decodeRunning) {
            releasePending = 1;
            releasePendingDeleteMips = deleteMips;
            return;
        }
    }
    if (gpuTexture) gpuTexture->releaseMemory(gpuRenderInterface, 0);
    if (frameSource) frameSource->detach();
    frameSource = nullptr;
    Zunder::systemFree(palette);
    palette = nullptr;
    // An attached bitmap's pixels belong to its canvas, so neither they nor any levels are freed
    // here.
    if (!attached && bits.get()) {
        if (cacheItem) cacheItem->removeFromCache();
        forgetPixels();
    }
    if (!attached && deleteMips) deleteMipLevels();
}

// The buffer goes; the format and size stay so the pixels can be rebuilt.
void SBitmapCore::forgetPixels() {
    lockedBits = nullptr;
    rowBytes = 0;
    Zunder::systemFree(bits.get());
    bits = nullptr;
}

// Deleting one level removes the whole chain below it, since each level's destructor calls
// releaseBits(true), which comes back here for its own child.
void SBitmapCore::deleteMipLevels() {
    delete mipChild;
    mipChild = nullptr;
}

// The texture is released for the given interface, but the bitmap leaves its registered interface
// only when that is a different one. Callers that pass gpuRenderInterface itself therefore stay
// registered. During a decode the call is only noted in invalidatePending.
void SBitmapCore::invalidateTexture(GPURenderInterface* renderInterface, int32_t flag) {
    Zunder::CriticalSectionLocker locker(&lock);
    if (decodeRunning) {
        invalidatePending = 1;
        return;
    }
    if (gpuTexture) gpuTexture->releaseFor(renderInterface, flag);
    if (gpuRenderInterface && gpuRenderInterface != renderInterface) {
        gpuRenderInterface->bitmapLeaves(this);
        gpuRenderInterface = nullptr;
    }
}

// Earlier pixels, palette, levels and cache item are only forgotten here, so they must have been
// released before. With attached set, lockBits and unlockBits leave lockedBits alone, and
// noMipLevels keeps half-size levels from being made over the canvas.
void SBitmapCore::attachCanvas(Canvas* canvas, int32_t w, int32_t h) {
    noMipLevels = 1;
    mipChild = nullptr;
    mipParent = nullptr;
    bits = nullptr;
    palette = nullptr;
    width = w;
    height = h;
    lockCount = 1;
    pinCount = 0;
    attached = 1;
    if (gpuTexture && gpuRenderInterface) gpuTexture->releaseFor(gpuRenderInterface, 0);
    if (gpuTexture) gpuTexture->destroy();
    if (gpuRenderInterface) gpuRenderInterface->bitmapLeaves(this);
    gpuTexture = nullptr;
    gpuRenderInterface = nullptr;
    cacheItem = nullptr;
    if (canvas) {
        transparent = canvas->kind.get() == Canvas::kAlpha32;
        canvas->attachBitmap(*this);
        // Chosen after attachBitmap, so that the fetcher matches the format the bitmap has once
        // the canvas is attached.
        fetchPixel = fetchFor(format.get());
        return;
    }
    setFormat(kARGB32);
    transparent = 0;
    lockedBits = nullptr;
    rowBytes = 0;
    if (w == 0 || h == 0) fetchPixel = fetchDefault;
}

void SBitmapCore::setFrameSource(FrameSource* source) {
    // Setting the same source again must not attach it twice, because releaseBits detaches it only
    // once.
    if (source == frameSource) return;
    if (frameSource) frameSource->detach();
    frameSource = source;
    if (frameSource) frameSource->attach();
}

SBitmapCore* SBitmapCore::getHalfSizeLevel(BitmapCache* cache, BitmapDecodeService* decoder) {
    const int32_t w = width.get(), h = height.get();
    // Both sides must be even, so that each smaller pixel stands for exactly four larger ones. A
    // 200 by 100 bitmap gets levels of 100 by 50 and 50 by 25, and the chain ends there because 25
    // is odd.
    if (noMipLevels || (w & 1) || w < 2 || h < 2 || (h & 1)) return nullptr;
    if (mipChild) return mipChild;
    auto* level = new SBitmapCore();
    level->setFormat(kARGB32);
    level->width = w / 2;
    level->height = h / 2;
    level->rowBytes = 4 * (w / 2);
    level->mipParent = this;
    level->transparent = transparent;
    level->borderTransparent = borderTransparent;
    level->borderChecked = borderChecked;
    // The level starts without pixels; this item is what ensureBits later asks to build them.
    level->cacheItem = new MipLevelCacheItem(cache, decoder, level);
    mipChild = level;
    return level;
}

// For callers that have no cache or decoder at hand: both come from the bitmap's own cache item,
// and without one the result is null.
SBitmapCore* SBitmapCore::getHalfSizeLevel() {
    BitmapDecodeService* decoder = cacheItem ? cacheItem->decodeService() : nullptr;
    return decoder ? getHalfSizeLevel(cacheItem->cache, decoder) : nullptr;
}

// Corners are inclusive and halved for each level: columns 5 to 9 become 2 to 4, then 1 to 2.
// Levels without pixels are skipped, as they are built whole when next needed, but the rectangle
// is still halved for the levels below them.
void SBitmapCore::propagateDirtyRect(BitmapDecodeService* decoder, int32_t x0, int32_t y0, int32_t x1,
                                     int32_t y1) {
    for (SBitmapCore* level = mipChild; level; level = level->mipChild) {
        x0 /= 2;
        y0 /= 2;
        x1 /= 2;
        y1 /= 2;
        if (level->hasBits() && decoder) decoder->rebuildMipRect(*level, x0, y0, x1, y1);
    }
}

// Only the border of a small premultiplied bitmap is read: all of the first and last
// rows, and the first and last pixel of each row between.
void SBitmapCore::checkTransparentBorder() {
    if (borderChecked) return;
    borderTransparent = 0;
    const int32_t w = width.get(), h = height.get();
    // These early exits leave borderChecked at 0, so the question is asked again on the next call;
    // the same holds when no pixels can be had.
    if (format.get() != kARGB32 || int64_t(w) * h > kMaxBorderCheckPixels) return;
    lockBits(false);
    const uint8_t* pixels = lockedBits.get();
    if (!pixels || w == 0 || h == 0) {
        unlockBits();
        return;
    }
    const int32_t stride = rowBytes.get();
    auto alphaAt = [&](int32_t x, int32_t y) { return pixels[int64_t(y) * stride + 4 * x + 3]; };
    bool clear = true;
    for (int32_t x = 0; x < w && clear; ++x) clear = alphaAt(x, 0) == 0 && alphaAt(x, h - 1) == 0;
    for (int32_t y = 0; y < h && clear; ++y) clear = alphaAt(0, y) == 0 && alphaAt(w - 1, y) == 0;
    borderTransparent = clear;
    borderChecked = 1;
    unlockBits();
}

// Does no clamping, so x and y must already lie inside the bitmap. It falls back to bits and
// therefore works without a lock. For formats of fewer than 8 bits, external bitmaps or missing
// pixels it returns false and leaves out unchanged.
bool SBitmapCore::readForSampling(int32_t x, int32_t y, RGBI& out) {
    const int32_t f = format.get();
    if (f != kIndexed8 && f != kRGB555 && f != kARGB32) return false;
    const uint8_t* pixels = lockedBits.get() ? lockedBits.get() : bits.get();
    if (!pixels) return false;
    const uint8_t* row = pixels + int64_t(y) * rowBytes.get();
    if (f == kIndexed8) {
        out = paletteEntry(*this, row[x]);
    } else if (f == kRGB555) {
        uint16_t p;
        std::memcpy(&p, row + 2 * x, 2);
        out = widenPixel555(p);
    } else {
        uint32_t word;
        std::memcpy(&word, row + 4 * x, 4);
        out = RGBI::fromWord(word);
    }
    return true;
}

// Coordinates and steps are 16.16 fixed point. When a step covers more than one source pixel the
// area under it is averaged; otherwise the four nearest pixels are blended.
void SBitmapCore::sampleClamped(int32_t u, int32_t v, RGBI& out, int32_t blendMode, int32_t stepA,
                                int32_t stepB, int32_t stepC, int32_t stepD) {
    if (!bits.get()) ensureBits();
    const int32_t w = width.get(), h = height.get();
    if (w == 0 || h == 0) {
        out = kOpaqueBlack;
        return;
    }
    // Negated as unsigned because negating the lowest 32-bit value as signed would overflow.
    auto magnitude = [](int32_t s) { return s < 0 ? int32_t(0u - uint32_t(s)) : s; };
    const int32_t sx = std::max(magnitude(stepC), magnitude(stepA));
    const int32_t sy = std::max(magnitude(stepD), magnitude(stepB));
    const bool shrinks = sx > 0x10000 || sy > 0x10000;
    // With blending on, a bitmap with a transparent border takes the four-pixel path even when it
    // shrinks.
    if (shrinks && !(blendMode != 0 && borderTransparent)) {
        if (averageArea(u, v, sx, sy, blendMode, out)) return;
        const int32_t x = std::clamp(u >> 16, 0, w - 1), y = std::clamp(v >> 16, 0, h - 1);
        readForSampling(x, y, out);
        return;
    }
    const int32_t x0 = u >> 16, y0 = v >> 16;
    const int32_t column = std::clamp(x0, 0, w - 1), row = std::clamp(y0, 0, h - 1);
    // Past an edge both neighbours are the same pixel, so the edge colour simply repeats. With w =
    // 4, x0 = 3 gives columns 3 and 3, and x0 = -1 gives 0 and 0.
    const int32_t right = x0 >= 0 && x0 < w - 1 ? column + 1 : column;
    const int32_t below = y0 >= 0 && y0 < h - 1 ? row + 1 : row;
    RGBI p00, p01, p10, p11;
    // The other three reads depend on the same format and buffer, so checking the first one is
    // enough.
    if (!readForSampling(column, row, p00)) {
        out = RGBI{};
        return;
    }
    readForSampling(right, row, p01);
    readForSampling(column, below, p10);
    readForSampling(right, below, p11);
    const int32_t fx = (u >> 8) & 255, fy = (v >> 8) & 255;
    const int32_t w00 = ((256 - fy) * (256 - fx)) >> 8, w01 = ((256 - fy) * fx) >> 8,
                  w10 = ((256 - fx) * fy) >> 8;
    // The last weight takes what rounding lost, so the four always sum to 256 and a flat colour
    // comes out unchanged. With fx = fy = 1 the weights are 254, 0, 0 and 2.
    const int32_t w11 = 256 - w00 - w01 - w10;
    auto lane = [&](uint16_t RGBI::*channel) {
        return uint16_t(
            (w00 * (p00.*channel) + w01 * (p01.*channel) + w10 * (p10.*channel) + w11 * (p11.*channel)) >> 8);
    };
    out = {lane(&RGBI::blue), lane(&RGBI::green), lane(&RGBI::red), lane(&RGBI::alpha)};
}

// The weighted average of the pixels under a footprint of sx by sy (16.16) from (u, v):
// partial first and last columns and rows weigh by how much of them is covered.
// False when nothing was found to average, so the caller takes the nearest pixel.
bool SBitmapCore::averageArea(int32_t u, int32_t v, int32_t sx, int32_t sy, int32_t blendMode, RGBI& out) {
    const int32_t w = width.get(), h = height.get();
    const int32_t firstColumn = u >> 16, lastColumn = int32_t((int64_t(u) + sx) >> 16);
    const int32_t firstRow = v >> 16, lastRow = int32_t((int64_t(v) + sy) >> 16);
    if (lastRow < 0 || firstRow >= h) return false;
    // For a start of 1.5 and a size of 2.0, columns 1 to 3 weigh 127, 256 and 128. If first and
    // last are the same, the first rule applies to every pixel on that axis, which leaves the
    // ratios between them unchanged.
    auto weightOf = [](int32_t index, int32_t first, int32_t last, int32_t start, int32_t size) {
        if (index == first) return 255 - ((start >> 8) & 255);
        if (index == last) return int32_t(((int64_t(start) + size) >> 8) & 255);
        return 256;
    };
    uint64_t total = 0, sums[4] = {};
    for (int32_t y = std::max(firstRow, 0); y <= std::min(lastRow, h - 1); ++y) {
        const int32_t rowWeight = weightOf(y, firstRow, lastRow, v, sy);
        const bool edgeRow = y == firstRow || y == lastRow;
        for (int32_t x = std::max(firstColumn, 0); x <= std::min(lastColumn, w - 1); ++x) {
            RGBI p;
            if (!readForSampling(x, y, p)) return false;
            // Without blending, fully transparent pixels are left out of both sums and total, so
            // they neither darken the colour nor lower the alpha.
            if (blendMode == 0 && p.alpha == 0) continue;
            const int32_t columnWeight = weightOf(x, firstColumn, lastColumn, u, sx);
            // Rows between the edges have weight 256, and multiplying by that and shifting by 8
            // would change nothing, so the column weight is used directly.
            const uint32_t weight =
                edgeRow ? uint32_t(columnWeight * rowWeight) >> 8 : uint32_t(columnWeight);
            total += weight;
            sums[0] += weight * p.blue;
            sums[1] += weight * p.green;
            sums[2] += weight * p.red;
            sums[3] += weight * p.alpha;
        }
    }
    if (sums[3] == 0) {
        // With blending, an area that was read and has no alpha really is transparent, so that is
        // the answer; otherwise the caller falls back to the nearest pixel.
        if (total > 0 && blendMode != 0) {
            out = RGBI{};
            return true;
        }
        return false;
    }
    auto average = [total](uint64_t sum) {
        // Small totals use a 24-bit reciprocal: total 512 and sum 102400 give 102400 * 32768 >> 24
        // = 200. As the reciprocal is rounded down, the result can be one too low.
        return uint16_t(total > 0xFFFF ? sum / total : (sum * (0x1000000 / total)) >> 24);
    };
    out = {average(sums[0]), average(sums[1]), average(sums[2]), average(sums[3])};
    return true;
}

// For some bitmaps transparency is known only after decoding, so the decode is forced here; if it
// fails, the flag is returned as it stands.
bool SBitmapCore::isTransparent(BitmapDecodeService* decoder) {
    if (!hasBits() && transparencyAfterDecode && decoder) decoder->decodeNow(*this);
    return transparent;
}

// The palette is freed together with the pixels, so it may have to be rebuilt first. The result
// points at the count word, with the entries after it.
const uint32_t* SBitmapCore::getPalette() {
    if (format.get() != kExternal && !lockedBits.get()) ensureBits();
    return palette;
}

int32_t SBitmapCore::textureFormatFor(int32_t f) {
    static constexpr int32_t kCodes[] = {0, 1, 2, 3, 7, 11, 11};
    return f >= 0 && f <= kExternal ? kCodes[f] : 0;
}

uint32_t SBitmapCore::textureFlags(GPURenderInterface* renderInterface) {
    uint32_t flags = renderInterface->textureFlagsForFormat(textureFormatFor(format.get()));
    if (!noMipLevels) {
        // The same evenness test as in getHalfSizeLevel. For bitmaps with noMipLevels set, the
        // interface's own choice of this bit stands.
        const bool even = (width.get() & 1) == 0 && (height.get() & 1) == 0;
        flags = even ? flags | 0x20 : flags & ~0x20u;
    }
    if (transparent) flags |= 0x4;
    return flags;
}

void SBitmapCore::invalidateAllLevels() {
    for (SBitmapCore* level = this; level; level = level->mipChild)
        level->invalidateTexture(level->gpuRenderInterface, 0);
}

void SBitmapCore::markTexturesStale() {
    for (SBitmapCore* level = this; level; level = level->mipChild) {
        GPURenderInterface* renderInterface = level->gpuRenderInterface;
        if (!renderInterface || !level->gpuTexture) continue;
        if (level->gpuTexture->canUpdateInPlace(renderInterface) & 1) {
            level->gpuTexture->willModify(renderInterface);
        } else {
            level->gpuTexture->discard(renderInterface);
        }
    }
}

bool SBitmapCore::bindTexture(GPURenderInterface* renderInterface, int32_t a, int32_t levelsToSkip,
                              int32_t b) {
    BitmapCache* cache = renderInterface->bitmapCache();
    BitmapDecodeService* decoder = renderInterface->bitmapDecoder();
    SBitmapCore* level = this;
    // Stops at the smallest level there is: asked to skip 3 where only one smaller level exists,
    // it uses that one.
    for (int32_t i = 0; i < levelsToSkip; ++i) {
        SBitmapCore* smaller = level->getHalfSizeLevel(cache, decoder);
        if (!smaller) break;
        level = smaller;
    }
    if (level->drawLevel(renderInterface, a, b)) return true;
    // If the chosen level cannot be drawn, all levels are tried from full size down, so a missing
    // small level costs sharpness or speed but not the image.
    for (SBitmapCore* candidate = this; candidate; candidate = candidate->getHalfSizeLevel(cache, decoder)) {
        if (candidate->drawLevel(renderInterface, a, b)) return true;
    }
    return false;
}

// Makes the level's texture when it has none, uploads the whole level when the
// texture is not current, and binds it.
bool SBitmapCore::drawLevel(GPURenderInterface* renderInterface, int32_t a, int32_t b) {
    if (!gpuRenderInterface) {
        gpuRenderInterface = renderInterface;
        renderInterface->registerBitmap(this);
    }
    if (!gpuTexture) gpuTexture = renderInterface->makeTexture(this);
    if (!gpuTexture) return false;
    if (cacheItem && renderInterface->bitmapCache()) renderInterface->bitmapCache()->touch(cacheItem);
    if (!gpuTexture->isCurrent()) {
        lockBits(false);
        const uint8_t* pixels = lockedBits.get();
        bool uploaded = false;
        if (pixels) {
            const int32_t w = width.get(), h = height.get();
            uploaded = gpuTexture->create(w, h) &&
                       gpuTexture->upload(renderInterface, 0, 0, w, h, pixels, rowBytes.get(),
                                          textureFormatFor(format.get()), palette ? palette + 1 : nullptr);
        }
        // Unlocks before the result is tested, so that a failed upload does not leave the bitmap
        // locked.
        unlockBits();
        if (!uploaded) return false;
    }
    return gpuTexture->bind(renderInterface, a, b);
}

SBitmapCoreHandle* SBitmapCoreHandle::create(SBitmapCore* bitmap) {
    auto* handle = new SBitmapCoreHandle{bitmap, 1};
    bitmap->handle = handle;
    return handle;
}

// The bitmap's destructor calls this with detachOnly: remaining holders then find a null bitmap
// instead of a dangling one. Otherwise the last holder to leave deletes the bitmap as well.
void SBitmapCoreHandle::release(SBitmapCoreHandle* handle, bool detachOnly) {
    if (--handle->holders > 0) {
        // Once a single holder is left, a marked bitmap gives up its pixels but stays alive, and
        // they can be rebuilt later.
        if (handle->holders == 1 && handle->bitmap && handle->bitmap->releaseWhenUnshared)
            handle->bitmap->releaseBits(false);
        if (detachOnly) handle->bitmap = nullptr;
        return;
    }
    SBitmapCore* bitmap = handle->bitmap;
    // Cleared before the bitmap is deleted, or its destructor would release the handle that has
    // just been freed.
    if (bitmap) bitmap->handle = nullptr;
    delete handle;
    if (!detachOnly) delete bitmap;
}

// Marks the levels that exist now; getHalfSizeLevel does not copy the mark to levels it makes
// later.
void markReleaseWhenUnshared(SBitmapCore* bitmap) {
    for (SBitmapCore* level = bitmap; level; level = level->mipChild) level->releaseWhenUnshared = 1;
}

}  // namespace render
