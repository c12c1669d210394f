#include "player/view/SystemDisplay.h"

#include <utility>

namespace coreplayer {

SystemDisplay::SystemDisplay(const View* view, std::unique_ptr<render::Canvas> surface,
                             const Zunder::SRECT& clip, uint32_t format, render::BitmapCache* cache)
    : viewIdentity(reinterpret_cast<uintptr_t>(view)),
      surface(std::move(surface)),
      clip(clip),
      width(this->surface->width.get()),
      height(this->surface->height.get()),
      format(format),
      cacheItem(cache, render::FixedSizeCacheItem::kSystemDisplayCategory,
                uint32_t(this->surface->getByteSize())) {
    locked = this->surface->lock(nullptr, 0);
    cacheItem.addToCache();
}

SystemDisplay::~SystemDisplay() {
    if (locked) surface->unlock(0);
}

}  // namespace coreplayer
