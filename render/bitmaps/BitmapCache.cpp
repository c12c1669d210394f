/*
 * Lists the items in order of use and frees memory from the oldest end, by age as the clock ticks
 * or by byte count on request. Both kinds of purge share one walk, which only asks an item to give
 * up its memory; the list and the totals change when `remove` is called for that item. Code that
 * uses a listed item has to `touch` it, or it ages as if idle.
 */
#include "render/bitmaps/BitmapCache.h"

#include <atomic>

#include "base/memory/CriticalSection.h"
#include "base/memory/MemorySampler.h"
#include "base/platform/PlatformProcessor.h"

namespace render {

namespace {
std::atomic<uint32_t> g_processorCount{0};
}

void BitmapCacheItem::addToCache() {
    if (cache) cache->add(this);
}

void BitmapCacheItem::removeFromCache() {
    if (cache) cache->remove(this);
}

bool BitmapCacheItem::isLinked() const {
    return newer || older || (cache && cache->newest == this);
}

BitmapCache::BitmapCache() {
    purgeLock.initMutex();
    uint32_t expected = 0;
    const uint32_t count = Zunder::platformProcessorCount();
    // Zero stands for "not read yet", so the exchange succeeds only for the first cache; a
    // reported count of 0 is stored as 1.
    g_processorCount.compare_exchange_strong(expected, count < 1 ? 1 : count);
}

// Items that outlive their cache (a view its player's teardown sweeps late) find it gone
// and leave nothing to unlink.
BitmapCache::~BitmapCache() {
    for (BitmapCacheItem* item = newest; item;) {
        // Read before the links are cleared, since the walk continues through it.
        BitmapCacheItem* older = item->older;
        item->newer = item->older = nullptr;
        item->cache = nullptr;
        item = older;
    }
    purgeLock.destroyMutex();
}

uint32_t BitmapCache::processorCount() {
    const uint32_t count = g_processorCount.load();
    return count ? count : 1;
}

const char* BitmapCache::telemetryName(uint32_t category) {
    switch (category) {
        case 1:
        case 2:
        case 4:
            return ".mem.bitmap.image";
        case 3:
            return ".mem.bitmap.data";
        case 5:
        case 6:
        case 10:
            return ".mem.bitmap.filter";
        case 11:
            return ".mem.bitmap.display";
        case 12:
            return ".mem.bitmap.cache";
        case 15:
            return ".mem.script";
        case 17:
            return ".mem.bitmap.source";
        default:
            return "";
    }
}

void BitmapCache::add(BitmapCacheItem* item) {
    if (item->isLinked()) {
        // Set before the removal and cleared only at the end of `add`, so neither half of the move
        // reaches the memory sampler.
        quiet = 1;
        item->removeFromCache();
    }
    linkAsNewest(item);
    item->stamp = clock;
    const uint32_t size = item->getSize(), c = categoryIndex(item->getCategory());
    bytes[0] += size;
    bytes[c] += size;
    counts[c] += 1;
    if (!quiet) Zunder::sampleAllocation(item, size);
    quiet = 0;
}

void BitmapCache::remove(BitmapCacheItem* item) {
    if (!item) return;
    // Must come before `unlink`, which clears `newer`; a cursor left on this item would lead the
    // purge walk to an item no longer listed.
    if (item == purgeCursor) purgeCursor = item->newer;
    if (!unlink(item)) return;
    const uint32_t size = item->getSize(), c = categoryIndex(item->getCategory());
    if (size != 0) {
        bytes[0] -= size;
        bytes[c] -= size;
        counts[c] -= 1;
    }
    if (!quiet) Zunder::sampleDeallocation(item, size);
}

void BitmapCache::touch(BitmapCacheItem* item) {
    // Without a newer neighbour the item is already at the newest end or not listed, so only its
    // stamp changes.
    if (item->newer) {
        unlink(item);
        linkAsNewest(item);
    }
    item->stamp = clock;
}

void BitmapCache::linkAsNewest(BitmapCacheItem* item) {
    item->newer = nullptr;
    item->older = newest;
    if (newest) {
        newest->newer = item;
    } else {
        oldest = item;
    }
    newest = item;
}

// An item with neither link is listed only when it is the single item.
bool BitmapCache::unlink(BitmapCacheItem* item) {
    if (!item->newer && !item->older) {
        if (newest != item) return false;
        newest = oldest = nullptr;
        return true;
    }
    if (item->newer) {
        item->newer->older = item->older;
    } else {
        newest = item->older;
    }
    if (item->older) {
        item->older->newer = item->newer;
    } else {
        oldest = item->newer;
    }
    item->newer = item->older = nullptr;
    return true;
}

void BitmapCache::tick() {
    clock += 1;
    if (clock == 0) {
        // Stamps set before the wrap are larger than the restarted clock, so a stamp limit could
        // not tell old items from new ones.
        purgeOlderThan(kEverything);
    } else if (oldest && clock - oldest->stamp > maxAge) {
        // With `maxAge` 300 and an oldest stamp of 100, clock 400 purges nothing; at 401 the limit
        // is 101, so stamp 100 may go and stamp 101 stays.
        purgeOlderThan(clock - maxAge);
    }
}

// Walks from the oldest item until `stop` says so or the list ends, purging what may
// be purged.
template <typename Stop>
uint32_t BitmapCache::purgeFromOldest(Stop stop) {
    uint32_t freed = 0;
    for (BitmapCacheItem* item = oldest; item && !stop(*item, freed); item = purgeCursor) {
        // Saved before `purge`, which may unlink the item and clear its links. It is kept in the
        // member so that `remove` can move it on if the next item goes too.
        purgeCursor = item->newer;
        if (item->canPurge()) {
            // The size is asked before `purge` releases the memory it measures.
            freed += item->getSize();
            item->purge();
        }
    }
    purgeCursor = nullptr;
    return freed;
}

uint32_t BitmapCache::purgeOlderThan(uint32_t limit) {
    Zunder::CriticalSectionLocker locker(&purgeLock);
    return purgeFromOldest([limit](const BitmapCacheItem& item, uint32_t) {
        // Ending at the first item at or past the limit relies on stamps rising towards the newest
        // end.
        return limit != kEverything && item.stamp >= limit;
    });
}

uint32_t BitmapCache::purgeBytes(uint32_t byteCount) {
    return purgeFromOldest(
        [byteCount](const BitmapCacheItem&, uint32_t freed) { return freed >= byteCount; });
}

}  // namespace render
