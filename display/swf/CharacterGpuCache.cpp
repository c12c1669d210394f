/*
 * Keeps a character's GPU objects findable by key while the mesh cache decides how long they live.
 * An added object is entered in the character's table first and then handed to the cache. Eviction
 * comes back through a callback that removes the key. Whoever destroys an object from this side
 * clears its callback first, so that the table is not changed from within.
 */
#include "display/swf/CharacterGpuCache.h"

#include <memory>
#include <utility>

#include "display/swf/SCharacter.h"
#include "render/gpu/draw/MeshCache.h"

namespace coreplayer {

CharacterGpuCache::~CharacterGpuCache() {
    forEachValue(
        [](uintptr_t value, void*) {
            auto* entry = reinterpret_cast<render::MeshCacheEntry*>(value);
            entry->setEvictionCallback(nullptr, nullptr);
            delete entry;
        },
        nullptr);
    clear();
}

bool SCharacter::addGpuCacheEntry(render::MeshCache& cache, uint32_t key,
                                  std::unique_ptr<render::MeshCacheEntry> entry) {
    if (!entry) return false;
    if (!gpuCache) gpuCache = std::make_unique<CharacterGpuCache>();
    // An object already held under the key goes first, so no evicted object can take a
    // newer one's key with it.
    uintptr_t held = 0;
    if (gpuCache->lookup(key, &held)) {
        gpuCache->remove(key);
        auto* old = reinterpret_cast<render::MeshCacheEntry*>(held);
        old->setEvictionCallback(nullptr, nullptr);
        delete old;
    }
    // On failure the entry is still owned here and is destroyed on return, with no callback set.
    if (!gpuCache->insert(key, reinterpret_cast<uintptr_t>(entry.get()))) return false;
    // Set before the cache takes the entry, so an eviction from then on reaches the character.
    entry->setEvictionCallback(&SCharacter::onGpuCacheEvict, this);
    cache.add(std::move(entry));
    return true;
}

render::MeshCacheEntry* SCharacter::findGpuCacheEntry(uint32_t key) {
    uintptr_t value = 0;
    if (!gpuCache || !gpuCache->lookup(key, &value)) return nullptr;
    auto* entry = reinterpret_cast<render::MeshCacheEntry*>(value);
    // Tells the cache of the use, so that its record of the entry stays current.
    if (render::MeshCache* cache = entry->cache()) cache->touch(entry);
    return entry;
}

void SCharacter::clearGpuCache() {
    gpuCache.reset();
}

void SCharacter::onGpuCacheEvict(void* data, render::MeshCacheEntry* entry) {
    auto* character = static_cast<SCharacter*>(data);
    if (!character->gpuCache) return;
    struct Search {
        uintptr_t value;
        uintptr_t key = 0;
        bool found = false;
    } search{reinterpret_cast<uintptr_t>(entry)};
    // The callback gets the object and not its key, so the table is searched by value; returning
    // false ends the walk.
    character->gpuCache->forEachUntil(
        [](uintptr_t key, uintptr_t value, void* context) {
            auto* s = static_cast<Search*>(context);
            if (value != s->value) return true;
            s->key = key;
            s->found = true;
            return false;
        },
        &search);
    // Removed after the walk, so the table does not change while it is being iterated.
    if (search.found) character->gpuCache->remove(search.key);
}

}  // namespace coreplayer
