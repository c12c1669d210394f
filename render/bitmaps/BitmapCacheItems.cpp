/*
 * Decides when a bitmap's pixels may be dropped, and leaves dropping them to the bitmap and
 * remaking them to its decoder. Image and mip level items share the size, lock and rebuild
 * helpers; the image item adds a test for shared JPEG tables.
 */
#include "render/bitmaps/BitmapCacheItems.h"

#include "render/bitmaps/BitmapDecodeService.h"
#include "render/bitmaps/SBitmapCore.h"

namespace render {

namespace {

uint32_t pixelBytes(const SBitmapCore& bitmap) {
    // Widened before multiplying, so the product cannot overflow a signed 32-bit value; 400 bytes
    // per row and 50 rows give 20000.
    return uint32_t(int64_t(bitmap.rowBytes.get()) * bitmap.height.get());
}

bool unlockedForPurge(const SBitmapCore& bitmap) {
    if (bitmap.lockCount != 0) return false;
    return BitmapCache::processorCount() >= 2 || bitmap.bits.get() != nullptr;
}

// Runs `step` unless a rebuild of the same item is already under way.
template <typename Step>
void rebuildOnce(uint8_t& busy, Step step) {
    // A nested rebuild of the same item returns without doing anything.
    if (busy) return;
    busy = 1;
    step();
    busy = 0;
}

}  // namespace

uint32_t ImageCacheItem::getSize() const {
    return pixelBytes(*bitmap);
}

bool ImageCacheItem::canPurge() const {
    // For bitmaps without shared tables, a pin, a texture or a half-size level does not prevent
    // purging.
    if (bitmap->usesSharedJpegTables &&
        (bitmap->pinCount != 0 || bitmap->lockCount != 0 || bitmap->gpuTexture || bitmap->mipChild)) {
        return false;
    }
    return unlockedForPurge(*bitmap);
}

void ImageCacheItem::purge() {
    bitmap->releaseBits(false);
}

void ImageCacheItem::rebuild() {
    rebuildOnce(busy, [this] {
        if (decoder) decoder->decodeNow(*bitmap);
    });
}

uint32_t MipLevelCacheItem::getSize() const {
    return pixelBytes(*level);
}

bool MipLevelCacheItem::canPurge() const {
    return unlockedForPurge(*level);
}

void MipLevelCacheItem::purge() {
    level->releaseBits(false);
}

void MipLevelCacheItem::rebuild() {
    rebuildOnce(busy, [this] {
        if (decoder) decoder->buildMipLevel(*level);
    });
}

}  // namespace render
