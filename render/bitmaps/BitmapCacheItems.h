#pragma once
// The two cache items of a bitmap: the image item of a bitmap that decodes from a
// source, and the item of a half-size level built from the levels above it. Both
// purge by releasing the pixels and rebuild through the decoding service; a busy flag
// keeps a rebuild from starting itself again.
//
// A bitmap may be purged only while unlocked. On one processor it must also have
// pixels (a background decode cannot be running). A bitmap that decodes through the
// movie's shared JPEG tables stays while it is pinned, locked, textured or has a
// half-size level, because its source cannot be decoded on its own.

#include <cstdint>

#include "render/bitmaps/BitmapCache.h"

namespace render {

class BitmapDecodeService;
class SBitmapCore;

class ImageCacheItem final : public BitmapCacheItem {
public:
    static constexpr uint32_t kCategory = 1;

    ImageCacheItem(BitmapCache* cache, BitmapDecodeService* decoder, SBitmapCore* bitmap)
        : BitmapCacheItem(cache, kCategory), decoder(decoder), bitmap(bitmap) {}
    ~ImageCacheItem() override { removeFromCache(); }

    uint32_t getSize() const override;
    bool canPurge() const override;
    void purge() override;
    void rebuild() override;
    BitmapDecodeService* decodeService() const override { return decoder; }

    BitmapDecodeService* decoder;
    uint8_t busy = 0;
    SBitmapCore* bitmap;
};

class MipLevelCacheItem final : public BitmapCacheItem {
public:
    static constexpr uint32_t kCategory = 2;

    MipLevelCacheItem(BitmapCache* cache, BitmapDecodeService* decoder, SBitmapCore* level)
        : BitmapCacheItem(cache, kCategory), level(level), decoder(decoder) {}
    ~MipLevelCacheItem() override { removeFromCache(); }

    uint32_t getSize() const override;
    bool canPurge() const override;
    void purge() override;
    void rebuild() override;
    BitmapDecodeService* decodeService() const override { return decoder; }

    SBitmapCore* level;
    uint8_t busy = 0;
    BitmapDecodeService* decoder;
};

}  // namespace render
