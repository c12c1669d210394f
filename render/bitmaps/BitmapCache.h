#pragma once
// A player's purgeable pixel memory: every item that holds memory it can rebuild
// (decoded images, mip levels, cached surfaces, text caches) is listed here from the
// most recently used (`newest`) to the least (`oldest`), with byte totals per category.
//
// The list is kept in use order: `add` and `touch` move an item to the newest end and
// stamp it with `clock`, which `tick` advances once per frame. Purges walk from the
// oldest end, so what has gone longest unused goes first. Sizes are asked of the items
// at every add and removal, never stored, so an item whose size changed while listed
// is accounted with its size at the moment of each call. A purge keeps its position in
// `purgeCursor`, which `remove` steps past the item it unlinks, so an item may remove
// itself from inside its `purge`. A cache that goes before its items leaves each of them
// unlinked and without a cache, so their own removal touches nothing.
//
// Used on the main thread; the age and full purges hold `purgeLock`.

#include <cstdint>

#include "base/threads/PlatformCriticalSection.h"

namespace render {

class BitmapCache;
class BitmapDecodeService;

class BitmapCacheItem {
public:
    explicit BitmapCacheItem(BitmapCache* cache, uint32_t category) : cache(cache), category(category) {}
    // Every subclass removes the item from its cache first.
    virtual ~BitmapCacheItem() = default;
    BitmapCacheItem(const BitmapCacheItem&) = delete;
    BitmapCacheItem& operator=(const BitmapCacheItem&) = delete;

    virtual uint32_t getCategory() const { return category; }
    // The bytes this item holds now.
    virtual uint32_t getSize() const = 0;
    virtual bool canPurge() const = 0;
    virtual void purge() = 0;
    // Makes the memory again, when the owner needs it.
    virtual void rebuild() = 0;
    // The service that rebuilds the item's bitmap; null for items of other memory.
    virtual BitmapDecodeService* decodeService() const { return nullptr; }
    void addToCache();
    void removeFromCache();

    bool isLinked() const;

    uint32_t stamp = 0;
    BitmapCacheItem* newer = nullptr;
    BitmapCacheItem* older = nullptr;
    BitmapCache* cache;
    uint32_t category;
};

class BitmapCache {
public:
    static constexpr uint32_t kCategoryCount = 19;  // index 0 is the total
    static constexpr uint32_t kDefaultMaxAge = 300;
    static constexpr uint32_t kEverything = 0xFFFFFFFF;

    BitmapCache();
    ~BitmapCache();
    BitmapCache(const BitmapCache&) = delete;
    BitmapCache& operator=(const BitmapCache&) = delete;

    void add(BitmapCacheItem* item);
    void remove(BitmapCacheItem* item);
    void touch(BitmapCacheItem* item);
    // Once per frame: purges what has not been used for more than `maxAge` ticks, and
    // everything purgeable when the clock wraps.
    void tick();
    // Purges purgeable items stamped before `limit`, oldest first; kEverything purges
    // all of them. Answers the bytes freed.
    uint32_t purgeOlderThan(uint32_t limit);
    // Purges purgeable items, oldest first, until `byteCount` bytes are freed.
    uint32_t purgeBytes(uint32_t byteCount);

    // The processor count, read when the first cache was made (at least 1).
    static uint32_t processorCount();
    // The name memory telemetry reports a category under; empty for unnamed ones.
    static const char* telemetryName(uint32_t category);

    uint32_t clock = 0;
    uint32_t maxAge = kDefaultMaxAge;
    uint32_t bytes[kCategoryCount] = {};
    uint32_t counts[kCategoryCount] = {};
    BitmapCacheItem* newest = nullptr;
    BitmapCacheItem* oldest = nullptr;
    BitmapCacheItem* purgeCursor = nullptr;
    Zunder::PlatformCriticalSection purgeLock;
    uint8_t quiet = 0;  // an item is being moved inside `add`: no telemetry

private:
    void linkAsNewest(BitmapCacheItem* item);
    // False when the item was not listed.
    bool unlink(BitmapCacheItem* item);
    template <typename Stop>
    uint32_t purgeFromOldest(Stop stop);
    static uint32_t categoryIndex(uint32_t category) { return category < kCategoryCount ? category : 0; }
};

}  // namespace render
