// The glyph caches: hits and misses, the least-recently-used order, the entry limit and
// the byte budget, images kept alive by their use counts, ageing and refused memory.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "base/memory/SystemAlloc.h"
#include "text/classic/maravex/GlyphCache.h"
#include "text/classic/maravex/Maravex.h"
#include "text/classic/maravex/MaravexEngine.h"

namespace {

using namespace textclassic;

// Comes to 60 bytes. The sizes expected below add it to the value's own size, so it must match the
// entrySize that create sets.
constexpr uint32_t kCacheTestEntry = 48 + 4 * 3;  // entry record of a three-word key

// An implicit glyph of the given total size (only its header is meaningful).
ImplicitGlyph* cacheTestRecord(uint32_t bytes) {
    auto* glyph = static_cast<ImplicitGlyph*>(Maravex::allocateRecord(bytes, true));
    glyph->tag = ImplicitGlyph::kTag;
    // This size is what the cache charges to its budget on top of the entry record. The cache
    // takes over a record it accepts; when an insert is refused, the test still owns the record
    // and frees it itself.
    glyph->totalSize = bytes;
    return glyph;
}

// The context is declared first so that it exists when the constructor passes its address to
// create, and it is still alive when the destructor destroys the cache.
struct CacheTestTable {
    MaravexContext context;
    GlyphCache* cache;
    explicit CacheTestTable(GlyphCacheConfig config) : cache(GlyphCache::create(&context, config)) {}
    ~CacheTestTable() { GlyphCache::destroy(&context, cache); }

    // Inserting takes two calls: a lookup that must miss and yields the link where the new entry
    // belongs, then the insert at that link. The result is insert's own, 0 when the value was
    // taken and 1 when it was refused.
    int put(uint32_t key, void* value, uint32_t stamp = 0) {
        uint32_t words[3] = {key, key * 7, 1};
        GlyphCache::Lookup found = GlyphCache::lookup(&context, cache, words, false, stamp);
        EXPECT_FALSE(found.found) << key;
        return GlyphCache::insert(&context, cache, found.insertionLink, words, value, stamp);
    }
    // Must build the same words as put, {2, 14, 1} for key 2. The lookup is uncounted by default,
    // so a test can ask what is present without changing the order or stamps it is about to check.
    bool has(uint32_t key, bool count = false, uint32_t stamp = 0) {
        uint32_t words[3] = {key, key * 7, 1};
        return GlyphCache::lookup(&context, cache, words, count, stamp).found;
    }
};

// The key length is fixed at 3 words to agree with put and has. 13 bucket bits give 8192 buckets,
// 0 bits a single chain.
GlyphCacheConfig cacheTestConfig(uint32_t budget, uint32_t maxEntries, uint32_t mode = kCacheOwnsRecords,
                                 uint32_t bucketBits = 13) {
    return GlyphCacheConfig{budget, maxEntries, mode, bucketBits, 3};
}

TEST(GlyphCache, CreationRefusesUnusableConfigurations) {
    MaravexContext context;
    struct Case {
        GlyphCacheConfig config;
        bool made;
    };
    // The fields are budget, entry limit, mode, bucket bits and key words. Zero bucket bits is
    // valid and means one bucket; a zero in budget, entry limit or key words is not.
    for (const Case& c :
         {Case{{100, 10, 0, 4, 3}, true}, Case{{100, 10, 1, 0, 11}, true}, Case{{100, 10, 2, 4, 3}, false},
          Case{{0, 10, 0, 4, 3}, false}, Case{{100, 0, 0, 4, 3}, false}, Case{{100, 10, 0, 4, 0}, false},
          Case{{100, 10, 0, 40, 3}, false}}) {
        GlyphCache* cache = GlyphCache::create(&context, c.config);
        EXPECT_EQ(cache != nullptr, c.made) << c.config.mode << " " << c.config.bucketBits;
        if (cache) {
            EXPECT_EQ(cache->entrySize, 48 + 4 * c.config.keyWords);
            EXPECT_EQ(cache->bucketCount, 1u << c.config.bucketBits);
            EXPECT_EQ(cache->count + cache->used + cache->hits + cache->misses, 0u);
        }
        // Runs for the refused cases too, so destroy has to accept a null cache.
        GlyphCache::destroy(&context, cache);
    }
    // A null cache finds nothing and takes nothing.
    uint32_t key[3] = {1, 2, 3};
    EXPECT_FALSE(GlyphCache::lookup(&context, nullptr, key, true, 0).found);
    EXPECT_EQ(GlyphCache::insert(&context, nullptr, nullptr, key, nullptr, 0), 1);
}

TEST(GlyphCache, OnlyCountedLookupsCountAndRefresh) {
    CacheTestTable table(cacheTestConfig(100000, 100));
    ASSERT_EQ(table.put(1, cacheTestRecord(100), 5), 0);
    ASSERT_EQ(table.put(2, cacheTestRecord(100), 6), 0);
    EXPECT_EQ(table.cache->used, 2 * (kCacheTestEntry + 100));
    EXPECT_TRUE(table.has(1, false, 50));
    EXPECT_FALSE(table.has(3, false));
    EXPECT_EQ(table.cache->hits + table.cache->misses, 0u);
    // Entry 1 is still the oldest, with its old stamp: purging up to 5 takes it.
    GlyphCache::purgeOlderThan(&table.context, table.cache, 5);
    EXPECT_FALSE(table.has(1));
    EXPECT_TRUE(table.has(2));

    // Stamp 7 is newer than entry 2's 6, so 2 is the oldest until the counted hit below moves it
    // to the newest end with stamp 60. The purge up to 59 then takes entry 1 and leaves entry 2.
    ASSERT_EQ(table.put(1, cacheTestRecord(100), 7), 0);
    EXPECT_TRUE(table.has(2, true, 60));  // refreshed: now the newest, stamped 60
    EXPECT_FALSE(table.has(9, true, 60));
    EXPECT_EQ(table.cache->hits, 1u);
    EXPECT_EQ(table.cache->misses, 1u);
    GlyphCache::purgeOlderThan(&table.context, table.cache, 59);
    EXPECT_FALSE(table.has(1));
    EXPECT_TRUE(table.has(2));
    EXPECT_EQ(table.cache->count, 1u);
}

TEST(GlyphCache, AFullCacheEvictsTheOldestOnceThenOnlyForTheBudget) {
    const uint32_t record = 100, entry = kCacheTestEntry + record;
    // The budget is 3 * 160 + 50 = 530 bytes. Three small entries use 480, so once the entry limit
    // has evicted one, a fourth small entry fits without a further eviction.
    CacheTestTable table(cacheTestConfig(3 * entry + 50, 3));
    for (uint32_t key = 1; key <= 3; key++) ASSERT_EQ(table.put(key, cacheTestRecord(record)), 0);
    EXPECT_TRUE(table.has(1, true));  // 2 is now the oldest
    ASSERT_EQ(table.put(4, cacheTestRecord(record)), 0);
    EXPECT_EQ(table.cache->count, 3u);
    EXPECT_FALSE(table.has(2));
    EXPECT_TRUE(table.has(1) && table.has(3) && table.has(4));

    // A value that exceeds the budget left after the entry-limit eviction takes more.
    ASSERT_EQ(table.put(5, cacheTestRecord(entry + 40)), 0);
    EXPECT_TRUE(table.has(5));
    EXPECT_FALSE(table.has(3));
    EXPECT_FALSE(table.has(1));
    EXPECT_TRUE(table.has(4));
    EXPECT_EQ(table.cache->used, 2 * kCacheTestEntry + record + entry + 40);

    // Larger than the whole budget: refused, nothing changes.
    ImplicitGlyph* huge = cacheTestRecord(table.cache->budget + 1);
    EXPECT_EQ(table.put(6, huge), 1);
    Zunder::systemFree(huge);
    EXPECT_EQ(table.cache->count, 2u);
}

TEST(GlyphCache, TheEntryJustInsertedIsNeverEvictedToMakeRoom) {
    // The value fits the budget, its entry record does not: the cache runs over budget
    // rather than freeing what the caller is about to use.
    CacheTestTable table(cacheTestConfig(200, 10));
    ASSERT_EQ(table.put(1, cacheTestRecord(50)), 0);
    // 190 bytes alone is under the budget of 200, so the insert is not refused, but with the
    // 60-byte entry record it comes to 250, which evicting entry 1 cannot cure.
    ImplicitGlyph* kept = cacheTestRecord(190);
    ASSERT_EQ(table.put(2, kept), 0);
    EXPECT_FALSE(table.has(1));
    EXPECT_TRUE(table.has(2));
    EXPECT_EQ(kept->totalSize, 190u);  // still alive (a sanitizer would catch a free)
    EXPECT_EQ(table.cache->count, 1u);
}

TEST(GlyphCache, SharedChainsSurviveRemovalFromTheirMiddle) {
    // One bucket: every key in one chain, so removals must mend the links around them.
    CacheTestTable table(cacheTestConfig(100000, 100, kCacheOwnsRecords, 0));
    for (uint32_t key = 1; key <= 5; key++) ASSERT_EQ(table.put(key, cacheTestRecord(64), key), 0);
    GlyphCache::purgeOlderThan(&table.context, table.cache, 1);  // the chain's head
    // The counted hit gives 3 stamp 9 and moves it behind 5, so the order from the oldest is 2, 4,
    // 5, 3.
    EXPECT_TRUE(table.has(3, true, 9));                          // refresh the middle
    GlyphCache::purgeOlderThan(&table.context, table.cache, 4);  // 2 and 4
    EXPECT_FALSE(table.has(1) || table.has(2) || table.has(4));
    EXPECT_TRUE(table.has(3) && table.has(5));
    ASSERT_EQ(table.put(6, cacheTestRecord(64), 10), 0);
    EXPECT_TRUE(table.has(6) && table.has(5) && table.has(3));
    EXPECT_EQ(table.cache->count, 3u);
}

TEST(GlyphCache, ImagesInUseSurviveEvictionAndStopAgeing) {
    CacheTestTable table(cacheTestConfig(100000, 100, kCacheSharesImages));
    GlyphImage* images[3];
    for (uint32_t n = 0; n < 3; n++) {
        images[n] = Maravex::newGlyphImage(&table.context, n == 1, 4, 5, 12);
        ASSERT_EQ(table.put(n + 1, images[n], n), 0);
        // Insert does not add this use itself; its caller does so after success. An image with
        // just this one use can be evicted, and any further use holds it.
        images[n]->useCount++;  // the cache's use
    }
    EXPECT_EQ(GlyphCache::itemSize(&table.context, table.cache, images[1]), 4u * 5 * 4 + 48 + 32);
    EXPECT_EQ(images[1]->extra, reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(images[1]) + 32));
    images[1]->useCount++;  // a draw holds the second image
    // Stamp 100 covers all three, but the purge works from the oldest and stops at the first image
    // still in use, so 3 stays although nobody else holds it.
    GlyphCache::purgeOlderThan(&table.context, table.cache, 100);
    EXPECT_FALSE(table.has(1));
    EXPECT_TRUE(table.has(2));
    EXPECT_TRUE(table.has(3));        // behind the image in use
    releaseGlyphImageUse(images[1]);  // the draw is done
    GlyphCache::purgeOlderThan(&table.context, table.cache, 100);
    EXPECT_EQ(table.cache->count, 0u);
    EXPECT_EQ(table.cache->used, 0u);
    // A null image is refused in this mode.
    EXPECT_EQ(table.put(9, nullptr), 1);
}

TEST(GlyphCache, RefusedEntryMemoryLeavesTheCacheUnchanged) {
    CacheTestTable table(cacheTestConfig(100000, 100));
    ASSERT_EQ(table.put(1, cacheTestRecord(64)), 0);
    // Set only after entry 1 is in, since that insert needs a real entry record. cacheTestRecord
    // does not go through this context, so the next value is still allocated and only its insert
    // fails.
    table.context.allocateEntry = [](MaravexContext*, size_t) -> void* { return nullptr; };
    ImplicitGlyph* refused = cacheTestRecord(64);
    EXPECT_EQ(table.put(2, refused), 1);
    Zunder::systemFree(refused);
    EXPECT_EQ(table.cache->count, 1u);
    EXPECT_EQ(table.cache->used, kCacheTestEntry + 64);
    EXPECT_FALSE(table.has(2));
    EXPECT_TRUE(table.has(1));
}

TEST(GlyphCache, EngineAgesBothCachesByThirtySeconds) {
    MaravexEngine engine(10);
    ASSERT_NE(engine.resetImplicitGlyphCache(), nullptr);
    ASSERT_NE(engine.resetGlyphImageCache(), nullptr);
    EXPECT_EQ(engine.implicitGlyphs->budget, 3145728u);
    EXPECT_EQ(engine.glyphImages->budget, 10480000u);
    EXPECT_EQ(engine.glyphImages->keyWords, 11u);
    EXPECT_EQ(engine.implicitGlyphs->maxEntries, 0xD00000u);

    // Shared by both caches, so it has the 11 words of an image key. An implicit glyph key has 3
    // words, which is why the varying code goes in word 2, the last one both caches compare.
    uint32_t key[11] = {};
    auto add = [&](GlyphCache* cache, uint32_t code, uint32_t stamp) {
        key[2] = code;
        GlyphCache::Lookup found = GlyphCache::lookup(&engine.context, cache, key, true, stamp);
        void* value = cache->mode == kCacheOwnsRecords
                          ? static_cast<void*>(cacheTestRecord(100))
                          : Maravex::newGlyphImage(&engine.context, false, 2, 2, 12);
        ASSERT_EQ(GlyphCache::insert(&engine.context, cache, found.insertionLink, key, value, stamp), 0);
        if (cache->mode == kCacheSharesImages) static_cast<GlyphImage*>(value)->useCount++;
    };
    add(engine.implicitGlyphs, 1, 0);
    add(engine.glyphImages, 1, 0);
    add(engine.implicitGlyphs, 2, 20000);
    add(engine.glyphImages, 2, 20000);
    // Below 30 s the clock still purges entries stamped 0.
    engine.advanceClock(12000);
    EXPECT_EQ(engine.stamp, 12000u);
    EXPECT_EQ(engine.implicitGlyphs->count, 1u);
    EXPECT_EQ(engine.glyphImages->count, 1u);
    // The limit is now 50000 - 30000 = 20000, and a purge includes the limit itself, so the second
    // entries go.
    engine.advanceClock(50000);
    EXPECT_EQ(engine.implicitGlyphs->count, 0u);
    EXPECT_EQ(engine.glyphImages->count, 0u);
    // Resetting replaces a cache with an empty one.
    add(engine.implicitGlyphs, 3, 50000);
    EXPECT_EQ(engine.resetImplicitGlyphCache()->count, 0u);
}

}  // namespace

namespace {

TEST(GlyphCache, ImageKeysIgnoreOnlyThePensWholePixels) {
    using namespace textclassic;
    GlyphImageKeyFields base;
    base.gridFit = 1;
    base.fontIdentity = 0xABCD;
    base.code = 'g';
    base.penX = 10.25f;
    base.penY = 3.5f;
    base.size = 12;
    base.insideCutoff = 0.5f;
    base.outsideCutoff = -0.56f;
    base.rootSwfVersion = 10;
    base.effectiveSwfVersion = 10;
    uint32_t expected[11];
    MaravexEngine::glyphImageKey(base, expected);
    EXPECT_EQ(expected[0], 1u);
    // 0.25 of a pixel is 0x4000 in 16.16 and goes in the upper half, 0.5 is 0x8000 in the lower
    // half. The whole pixels 10 and 3 are dropped, so one image serves a glyph at any whole-pixel
    // position.
    EXPECT_EQ(expected[3], (0x4000u << 16) + 0x8000u);
    EXPECT_EQ(expected[4], 12u << 16);
    EXPECT_EQ(expected[9], 10u + (10u << 16));
    // -0.56 * 65536 is rounded to -36700 and kept as its two's complement bits, so the sign
    // survives in an unsigned word.
    EXPECT_EQ(expected[8], uint32_t(int32_t(std::lrintf(-0.56f * 65536))));

    struct Case {
        const char* what;
        void (*change)(GlyphImageKeyFields&);
        bool same;
    };
    // The pen steps are exact in binary: 10.25 + 37 = 47.25 keeps the fraction .25, while adding
    // 0.125 gives .375 and so another key.
    const Case cases[] = {
        {"whole pixels of the pen", [](GlyphImageKeyFields& f) { f.penX += 37, f.penY += 4; }, true},
        {"pen fraction x", [](GlyphImageKeyFields& f) { f.penX += 0.125f; }, false},
        {"pen fraction y", [](GlyphImageKeyFields& f) { f.penY += 0.125f; }, false},
        {"size", [](GlyphImageKeyFields& f) { f.size = 13; }, false},
        {"x scale", [](GlyphImageKeyFields& f) { f.xScale = 1.5f; }, false},
        {"y scale", [](GlyphImageKeyFields& f) { f.yScale = 0.5f; }, false},
        {"inside cutoff", [](GlyphImageKeyFields& f) { f.insideCutoff = 0.4f; }, false},
        {"outside cutoff", [](GlyphImageKeyFields& f) { f.outsideCutoff = -0.4f; }, false},
        {"grid fit", [](GlyphImageKeyFields& f) { f.gridFit = 2; }, false},
        {"display mode", [](GlyphImageKeyFields& f) { f.displayMode = 1; }, false},
        {"angle", [](GlyphImageKeyFields& f) { f.angle = 0.1f; }, false},
        {"root version", [](GlyphImageKeyFields& f) { f.rootSwfVersion = 9; }, false},
        {"effective version", [](GlyphImageKeyFields& f) { f.effectiveSwfVersion = 11; }, false},
    };
    // Looked up in a real glyph-image cache: a hit exactly when the key is the same.
    MaravexEngine engine(10);
    GlyphCache* cache = engine.resetGlyphImageCache();
    GlyphCache::Lookup slot = GlyphCache::lookup(&engine.context, cache, expected, true, 0);
    GlyphImage* image = Maravex::newGlyphImage(&engine.context, false, 3, 3, 12);
    ASSERT_EQ(GlyphCache::insert(&engine.context, cache, slot.insertionLink, expected, image, 0), 0);
    image->useCount++;
    for (const Case& c : cases) {
        GlyphImageKeyFields changed = base;
        c.change(changed);
        uint32_t key[11];
        MaravexEngine::glyphImageKey(changed, key);
        EXPECT_EQ(GlyphCache::lookup(&engine.context, cache, key, true, 0).found, c.same) << c.what;
    }

    uint32_t implicitKey[3];
    // The size is the third word in 16.16: 0 stays 0, and 16.5 becomes 16 * 65536 + 32768 =
    // 0x108000.
    MaravexEngine::implicitGlyphKey(7, 'g', 0, implicitKey);
    EXPECT_EQ(implicitKey[2], 0u);
    MaravexEngine::implicitGlyphKey(7, 'g', 16.5f, implicitKey);
    EXPECT_EQ(implicitKey[2], 0x108000u);
}

}  // namespace
