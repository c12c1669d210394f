#pragma once
// The player's one offscreen surface for drawing device text: a surface the view made,
// locked whole for as long as the display lives, with the clip rectangle it was asked
// for. Its width, height and format are kept with cookie copies, so a display whose
// record was overwritten stops the process instead of being drawn through. The
// surface's memory is an entry of the player's bitmap cache while the display lives,
// purgeable while the display is not in use: a purge releases the display
// (`CorePlayer::releaseSystemDisplay`), and the next use makes a new one.
// The view it was made for is kept as an identity only, never followed: the display is
// plain memory, and a surface that fits is as good whichever view made it.

#include <cstdint>
#include <memory>

#include "base/geom/SRECT.h"
#include "render/bitmaps/BitmapCache.h"
#include "render/bitmaps/Canvas.h"
#include "render/bitmaps/ShadowedField.h"

namespace coreplayer {

class CorePlayer;
class View;

class SystemDisplayCacheItem final : public render::BitmapCacheItem {
public:
    SystemDisplayCacheItem(CorePlayer& player, uint32_t size);
    ~SystemDisplayCacheItem() override { removeFromCache(); }

    uint32_t getSize() const override { return size; }
    bool canPurge() const override;
    // Deletes the display and so this item; the cache reads nothing of it afterwards.
    void purge() override;
    void rebuild() override {}

    CorePlayer& player;
    uint32_t size;
};

class SystemDisplay {
public:
    // The surface's memory goes into the player's bitmap cache.
    SystemDisplay(const View* view, std::unique_ptr<render::Canvas> surface, const Zunder::SRECT& clip,
                  uint32_t format, CorePlayer& player);
    ~SystemDisplay();
    SystemDisplay(const SystemDisplay&) = delete;
    SystemDisplay& operator=(const SystemDisplay&) = delete;

    // Made for `view`, at least `width` x `height` and of `format`.
    bool fits(const View* forView, int32_t needWidth, int32_t needHeight, uint32_t needFormat) const {
        return reinterpret_cast<uintptr_t>(forView) == viewIdentity && width.get() >= needWidth &&
               height.get() >= needHeight && format.get() == needFormat;
    }
    void touch() { cacheItem.cache->touch(&cacheItem); }

    uintptr_t viewIdentity;
    std::unique_ptr<render::Canvas> surface;
    Zunder::SRECT clip;
    render::ShadowedField<int32_t> width;
    render::ShadowedField<int32_t> height;
    render::ShadowedField<uint32_t> format;
    SystemDisplayCacheItem cacheItem;
    bool locked = false;
};

}  // namespace coreplayer
