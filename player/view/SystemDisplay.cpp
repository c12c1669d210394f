/*
 * Ties the surface's lock and cache entry to the display's lifetime, with purges routed back
 * through the player.
 */
#include "player/view/SystemDisplay.h"

#include <utility>

#include "player/core/CorePlayer.h"
#include "render/bitmaps/FixedSizeCacheItem.h"

namespace coreplayer {

// The move empties the parameter, so later members read `this->surface`, which must stay declared
// ahead of them.
SystemDisplay::SystemDisplay(const View* view, std::unique_ptr<render::Canvas> surface,
                             const Zunder::SRECT& clip, uint32_t format, CorePlayer& player)
    : viewIdentity(reinterpret_cast<uintptr_t>(view)),
      surface(std::move(surface)),
      clip(clip),
      width(this->surface->width.get()),
      height(this->surface->height.get()),
      format(format),
      cacheItem(player, uint32_t(this->surface->getByteSize())) {
    locked = this->surface->lock(nullptr, 0);
    cacheItem.addToCache();
}

SystemDisplayCacheItem::SystemDisplayCacheItem(CorePlayer& player, uint32_t size)
    : BitmapCacheItem(&player.bitmapCache, render::FixedSizeCacheItem::kSystemDisplayCategory),
      player(player),
      size(size) {}

bool SystemDisplayCacheItem::canPurge() const {
    return !player.systemDisplayInUse;
}

void SystemDisplayCacheItem::purge() {
    player.releaseSystemDisplay();
}

SystemDisplay::~SystemDisplay() {
    // Runs while the surface still exists, and only undoes a lock that succeeded; `cacheItem` then
    // leaves the cache before the surface is freed.
    if (locked) surface->unlock(0);
}

}  // namespace coreplayer
