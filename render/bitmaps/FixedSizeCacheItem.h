#pragma once
// A cache item whose size is fixed when it is made, for memory the cache only accounts
// for and never purges: the view's display surface (category 11). The offscreen system
// display's purgeable entry is of category 14. It leaves its cache when it goes.

#include <cstdint>

#include "render/bitmaps/BitmapCache.h"

namespace render {

class FixedSizeCacheItem final : public BitmapCacheItem {
public:
    static constexpr uint32_t kDisplaySurfaceCategory = 11;
    static constexpr uint32_t kSystemDisplayCategory = 14;

    FixedSizeCacheItem(BitmapCache* cache, uint32_t category, uint32_t size)
        : BitmapCacheItem(cache, category), size(size) {}
    ~FixedSizeCacheItem() override { removeFromCache(); }

    uint32_t getSize() const override { return size; }
    bool canPurge() const override { return false; }
    void purge() override {}
    void rebuild() override {}

    uint32_t size;
};

}  // namespace render
