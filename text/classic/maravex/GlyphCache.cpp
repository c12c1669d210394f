// The glyph caches' table: chains hang off 2^bucketBits buckets chosen by the lookup2
// word hash of the key; the list runs from `newest` to `oldest` through every entry.

#include "text/classic/maravex/GlyphCache.h"

#include <cstring>
#include <new>

#include "base/memory/SystemAlloc.h"
#include "text/classic/maravex/Maravex.h"

namespace textclassic {

namespace {

// Stores glyph data under fixed-length word keys and discards the least recently used when limits
// are reached. A caller looks a key up and, on a miss, passes the returned link to insert, with no
// other change to the cache in between, because the link points into a chain that insertion or
// eviction can alter. Each entry sits in two structures at once, its hash chain and the age list,
// and both must be updated together. Eviction works from the old end of the list and stops at the
// first image still in use.
constexpr uint32_t kGlyphCacheHashSeed = 0x12311998;
constexpr uint32_t kGlyphCacheMostBucketBits = 30;

// Each step changes one word using the other two, so a difference in one key word spreads to all
// three. Hashes are not stored in entries; only the choice of bucket depends on them.
inline void glyphCacheMix(uint32_t& a, uint32_t& b, uint32_t& c) {
    a -= b;
    a -= c;
    a ^= (c >> 13);
    b -= c;
    b -= a;
    b ^= (a << 8);
    c -= a;
    c -= b;
    c ^= (b >> 13);
    a -= b;
    a -= c;
    a ^= (c >> 12);
    b -= c;
    b -= a;
    b ^= (a << 16);
    c -= a;
    c -= b;
    c ^= (b >> 5);
    a -= b;
    a -= c;
    a ^= (c >> 3);
    b -= c;
    b -= a;
    b ^= (a << 10);
    c -= a;
    c -= b;
    c ^= (b >> 15);
}

}  // namespace

uint32_t GlyphCache::hashKey(const uint32_t* key, uint32_t words) {
    uint32_t a = 0x9E3779B9, b = 0x9E3779B9, c = kGlyphCacheHashSeed;
    uint32_t left = words;
    while (left >= 3) {
        a += key[0];
        b += key[1];
        c += key[2];
        glyphCacheMix(a, b, c);
        key += 3;
        left -= 3;
    }
    // Mixing in the byte length separates keys that differ only in length. For five words, the
    // loop takes the first three, then a gets the fourth, b the fifth and c gets 20.
    c += words << 2;
    if (left == 2) b += key[1];
    if (left >= 1) a += key[0];
    glyphCacheMix(a, b, c);
    return c;
}

GlyphCache* GlyphCache::create(MaravexContext*, const GlyphCacheConfig& config) {
    if (config.mode > kCacheSharesImages || config.budget == 0 || config.maxEntries == 0 ||
        config.keyWords == 0)
        return nullptr;
    // The key limit keeps the 48-byte record plus its key within 32 bits for `entrySize`.
    if (config.bucketBits > kGlyphCacheMostBucketBits || config.keyWords > 0x3FFFFFF0u / 4) return nullptr;
    const uint64_t buckets = uint64_t(1) << config.bucketBits;
    // The bucket heads follow the cache object in the same block. Nothing below writes them, yet a
    // lookup stops at a null head, so they have to arrive zeroed.
    void* block = Maravex::allocateRecord(sizeof(GlyphCache) + buckets * sizeof(Entry*), true);
    auto* cache = new (block) GlyphCache();
    cache->budget = config.budget;
    cache->maxEntries = config.maxEntries;
    cache->mode = config.mode;
    cache->bucketBits = config.bucketBits;
    cache->keyWords = config.keyWords;
    cache->bucketCount = uint32_t(buckets);
    // Works as a modulus because the count is a power of two: 8 bits give 256 buckets and mask
    // 255.
    cache->bucketMask = uint32_t(buckets - 1);
    cache->entrySize = uint32_t(sizeof(Entry) + 4 * config.keyWords);
    cache->buckets = reinterpret_cast<Entry**>(static_cast<char*>(block) + sizeof(GlyphCache));
    return cache;
}

void GlyphCache::destroy(MaravexContext*, GlyphCache* cache) {
    if (!cache) return;
    for (Entry* entry = cache->newest; entry;) {
        // Read before the entry is freed. Releasing a shared image drops only the cache's own use,
        // so a pending draw keeps it alive.
        Entry* older = entry->towardsOldest;
        cache->releaseValue(entry->value);
        Zunder::systemFree(entry);
        entry = older;
    }
    // The object was built by placement new, so it is destroyed explicitly; freeing its block also
    // frees the bucket heads.
    cache->~GlyphCache();
    Zunder::systemFree(cache);
}

GlyphCache::Lookup GlyphCache::lookup(MaravexContext*, GlyphCache* cache, const uint32_t* key, bool count,
                                      uint32_t stamp) {
    Lookup result;
    if (!cache) return result;
    Entry** link = &cache->buckets[hashKey(key, cache->keyWords) & cache->bucketMask];
    for (Entry* entry = *link; entry; link = &entry->next, entry = entry->next) {
        // Different keys can share a bucket, so the whole key is compared.
        if (std::memcmp(entry->key(), key, 4 * size_t(cache->keyWords)) != 0) continue;
        // Without `count` the lookup is a pure peek that leaves age, stamp and statistics alone.
        if (count) {
            cache->hits++;
            cache->unlinkFromList(entry);
            cache->pushNewest(entry);
            entry->stamp = stamp;
        }
        result.value = entry->value;
        // `found` is needed beside `value`, since mode 0 can cache a null value.
        result.found = true;
        return result;
    }
    if (count) cache->misses++;
    // The loop has left `link` at the null that ends the chain, or at the empty bucket head.
    result.insertionLink = link;
    return result;
}

int GlyphCache::insert(MaravexContext* context, GlyphCache* cache, Entry** insertionLink, const uint32_t* key,
                       void* value, uint32_t stamp) {
    if (!cache || !insertionLink) return 1;
    // On every refusal the value stays with the caller. On success the cache takes over one use
    // without raising the use count, so the caller must already have counted it.
    if (cache->mode == kCacheSharesImages && !value) return 1;
    const uint32_t size = itemSize(context, cache, value);
    if (size > cache->budget) return 1;
    // Entries are released with systemFree whichever branch made them, so a context's allocator
    // must return memory that it can free.
    void* block = context && context->allocateEntry
                      ? context->allocateEntry(context, cache->entrySize)
                      : Zunder::systemAlloc(cache->entrySize, Zunder::kSystemAllocMayFail);
    if (!block) return 1;

    auto* entry = static_cast<Entry*>(block);
    *entry = Entry{nullptr, insertionLink, nullptr, nullptr, value, stamp};
    *insertionLink = entry;
    // The key lies directly behind the record, in the extra bytes counted in `entrySize`.
    std::memcpy(entry->key(), key, 4 * size_t(cache->keyWords));
    cache->pushNewest(entry);

    const uint32_t usedBefore = cache->used, countBefore = cache->count;
    cache->used += cache->entrySize + size;
    cache->count++;
    // The 64-bit sum cannot wrap. It weighs the value alone; the entry record's bytes are in
    // `used` and count from the next insertion on.
    const bool fits = uint64_t(usedBefore) + size <= cache->budget;
    if (countBefore < cache->maxEntries && fits) return 0;
    // A full table gives up one entry per insertion. If the oldest image is in use nothing goes,
    // and the count passes the limit for now.
    if (countBefore >= cache->maxEntries && cache->oldest != entry) evict(context, cache, cache->oldest);
    if (fits) return 0;
    // Making room never takes the entry being inserted: its value goes back to the caller
    // as cached, and must stay alive.
    while (cache->used > cache->budget && cache->oldest && cache->oldest != entry)
        if (!evict(context, cache, cache->oldest)) break;
    return 0;
}

bool GlyphCache::evict(MaravexContext* context, GlyphCache* cache, Entry* entry) {
    if (!cache || !entry) return false;
    // One use is the cache's own, so 2 or more means someone else still needs the pixels.
    if (cache->mode == kCacheSharesImages && static_cast<GlyphImage*>(entry->value)->useCount > 1)
        return false;
    cache->unlinkFromList(entry);
    *entry->link = entry->next;
    // The follower must point back at the slot that now holds it, or its own removal would write
    // into freed memory.
    if (entry->next) entry->next->link = entry->link;
    // Measured before the value is released, because itemSize reads it. The size must not change
    // while cached, or `used` would drift.
    cache->used -= cache->entrySize + itemSize(context, cache, entry->value);
    cache->count--;
    cache->releaseValue(entry->value);
    Zunder::systemFree(entry);
    return true;
}

void GlyphCache::purgeOlderThan(MaravexContext* context, GlyphCache* cache, uint32_t stamp) {
    if (!cache) return;
    // The limit is inclusive: with stamps 3, 5 and 8 from the old end, purging at 5 leaves 8.
    // Stopping at the first newer stamp relies on callers passing stamps that do not decrease.
    while (cache->oldest && cache->oldest->stamp <= stamp)
        if (!evict(context, cache, cache->oldest)) break;
}

uint32_t GlyphCache::itemSize(MaravexContext*, const GlyphCache* cache, const void* value) {
    if (!value) return 0;
    if (cache->mode == kCacheOwnsRecords) return static_cast<const ImplicitGlyph*>(value)->totalSize;
    const auto* image = static_cast<const GlyphImage*>(value);
    return uint32_t(image->pixelBytes() + 4 * size_t(image->extraWords) + sizeof(GlyphImage));
}

// A missing neighbour means the entry is at that end, so `newest` or `oldest` moves instead. The
// hash chain is untouched, which lets lookup reorder entries cheaply.
void GlyphCache::unlinkFromList(Entry* entry) {
    if (entry->towardsNewest)
        entry->towardsNewest->towardsOldest = entry->towardsOldest;
    else
        newest = entry->towardsOldest;
    if (entry->towardsOldest)
        entry->towardsOldest->towardsNewest = entry->towardsNewest;
    else
        oldest = entry->towardsNewest;
    entry->towardsNewest = entry->towardsOldest = nullptr;
}

void GlyphCache::pushNewest(Entry* entry) {
    entry->towardsNewest = nullptr;
    entry->towardsOldest = newest;
    if (newest) newest->towardsNewest = entry;
    newest = entry;
    // In an empty list the entry becomes both ends. An entry already listed must be unlinked
    // first.
    if (!oldest) oldest = entry;
}

void GlyphCache::releaseValue(void* value) {
    if (!value) return;
    if (mode == kCacheOwnsRecords)
        Zunder::systemFree(value);
    else
        releaseGlyphImageUse(static_cast<GlyphImage*>(value));
}

void releaseGlyphImageUse(GlyphImage* image) {
    if (!image) return;
    // The guard keeps a count of zero from wrapping; such an image is simply freed.
    if (image->useCount > 0) image->useCount--;
    if (image->useCount == 0) Zunder::systemFree(image);
}

}  // namespace textclassic
