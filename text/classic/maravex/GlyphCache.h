#pragma once
// A chained hash table over fixed-length keys of 32-bit words with a least-recently-used
// list, a byte budget, an entry limit and a time stamp per entry. `used` counts every
// entry record plus the size of its value. In mode 0 the values are implicit glyphs the
// cache owns and frees on eviction; in mode 1 they are glyph images shared through their
// use counts: the cache holds one use, a pending draw another, and an image whose use
// count is above 1 is never evicted. The budget may therefore be exceeded while images
// are in use; the next insertion or ageing pass catches up. The cache takes no locks:
// its users hold the glyph lock.

#include <cstddef>
#include <cstdint>

#include "text/classic/maravex/MaravexRecords.h"

namespace textclassic {

struct GlyphCacheConfig {
    uint32_t budget = 0;
    uint32_t maxEntries = 0;
    uint32_t mode = 0;
    uint32_t bucketBits = 0;
    uint32_t keyWords = 0;
};

enum GlyphCacheMode : uint32_t { kCacheOwnsRecords = 0, kCacheSharesImages = 1 };

class GlyphCache {
public:
    struct Entry {
        Entry* next;   // along the chain
        Entry** link;  // the bucket head or the previous entry's `next`
        Entry* towardsOldest;
        Entry* towardsNewest;
        void* value;
        uint32_t stamp;

        uint32_t* key() { return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(this) + sizeof(Entry)); }
    };
    static_assert(sizeof(Entry) == 48);

    struct Lookup {
        void* value = nullptr;
        bool found = false;
        Entry** insertionLink = nullptr;  // end of the key's chain when not found
    };

    // Null for mode > 1, a zero budget, entry limit or key length, or more than 2^30 buckets.
    static GlyphCache* create(MaravexContext* context, const GlyphCacheConfig& config);
    static void destroy(MaravexContext* context, GlyphCache* cache);
    // With `count` set, a hit counts, moves to the newest end and takes `stamp`; a miss counts.
    static Lookup lookup(MaravexContext* context, GlyphCache* cache, const uint32_t* key, bool count,
                         uint32_t stamp);
    // 0 inserted; 1 refused (null cache, null image in mode 1, a value larger than the
    // whole budget, or no memory for the entry). The entry just inserted is never the one
    // evicted to make room.
    static int insert(MaravexContext* context, GlyphCache* cache, Entry** insertionLink, const uint32_t* key,
                      void* value, uint32_t stamp);
    // False, without change, for a mode-1 entry whose image is still in use elsewhere.
    static bool evict(MaravexContext* context, GlyphCache* cache, Entry* entry);
    static void purgeOlderThan(MaravexContext* context, GlyphCache* cache, uint32_t stamp);
    static uint32_t itemSize(MaravexContext* context, const GlyphCache* cache, const void* value);

    static uint32_t hashKey(const uint32_t* key, uint32_t words);

    uint32_t budget = 0;
    uint32_t used = 0;
    uint32_t maxEntries = 0;
    uint32_t count = 0;
    uint32_t hits = 0;
    uint32_t misses = 0;
    uint32_t mode = 0;
    uint32_t bucketBits = 0;
    uint32_t keyWords = 0;
    uint32_t bucketCount = 0;
    uint32_t bucketMask = 0;
    uint32_t entrySize = 0;
    Entry** buckets = nullptr;
    Entry* newest = nullptr;
    Entry* oldest = nullptr;

private:
    GlyphCache() = default;
    void unlinkFromList(Entry* entry);
    void pushNewest(Entry* entry);
    void releaseValue(void* value);
};

// Drops one use of an image and frees it when none is left.
void releaseGlyphImageUse(GlyphImage* image);

}  // namespace textclassic
