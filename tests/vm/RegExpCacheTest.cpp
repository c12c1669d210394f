// The compiled-pattern cache on its own: keys by identity, the least recently used
// victim, the thrash arithmetic that switches it off, and the purge that switches it
// on again. Its keys and holders are also kept by the test, so a collection between
// two steps changes nothing here.

#include <gtest/gtest.h>

#include "tests/vm/StringTestSupport.h"
#include "vm/builtins/regexp/CompiledRegExp.h"
#include "vm/core/RegExpCache.h"

namespace Quenvar {
namespace {

class RegExpCacheTest : public KeptObjectsTest {
protected:
    String* key(const char* text) { return keep(latin1(text)); }
    // A miss filled as a compiling caller fills it.
    RegExpCacheEntry* fillMiss(String* pattern, String* flags) {
        bool hit = true;
        RegExpCacheEntry* entry = cache.lookup(pattern, flags, hit);
        EXPECT_FALSE(hit);
        if (entry && !cache.disabled()) entry->fill(pattern, flags, keep(CompiledRegExp::create(gc)));
        return entry;
    }
    bool hits(String* pattern, String* flags) {
        bool hit = false;
        cache.lookup(pattern, flags, hit);
        return hit;
    }

    RegExpCache cache;
};

TEST_F(RegExpCacheTest, KeysAreTheStringObjectsNotTheirText) {
    String* pattern = key("a+");
    String* flags = key("gm");
    RegExpCacheEntry* filled = fillMiss(pattern, flags);
    bool hit = false;
    EXPECT_EQ(cache.lookup(pattern, flags, hit), filled);
    EXPECT_TRUE(hit);
    EXPECT_EQ(filled->uses, 2u);
    EXPECT_TRUE(cache.contains(pattern, flags));
    EXPECT_FALSE(cache.contains(key("a+"), flags));
    EXPECT_FALSE(cache.contains(pattern, key("gm")));
    EXPECT_FALSE(cache.contains(pattern, nullptr));
    cache.purge();
}

TEST_F(RegExpCacheTest, AFifthKeyEvictsTheLeastRecentlyUsedEntry) {
    String* flags = key("");
    String* keys[5] = {key("k0"), key("k1"), key("k2"), key("k3"), key("k4")};
    for (int i = 0; i < 4; ++i) fillMiss(keys[i], flags);
    EXPECT_TRUE(hits(keys[0], flags));
    fillMiss(keys[4], flags);
    EXPECT_TRUE(cache.contains(keys[0], flags));
    EXPECT_FALSE(cache.contains(keys[1], flags));
    for (int i : {2, 3, 4}) EXPECT_TRUE(cache.contains(keys[i], flags)) << i;
    cache.purge();
}

// Five keys in turn over four entries: every lookup misses, and from the fifth on each
// evicts an entry of one use. The cache stays on
// while its clock is at most 1000, and goes off at the first miss past that.
TEST_F(RegExpCacheTest, SingleUseEvictionsSwitchTheCacheOffOnceItsClockPasses1000) {
    String* flags = key("");
    String* keys[5] = {key("ka"), key("kb"), key("kc"), key("kd"), key("ke")};
    int misses = 0;
    while (!cache.disabled()) {
        ASSERT_LT(misses, 2000);
        const uint64_t clockBefore = cache.clock();
        fillMiss(keys[misses % 5], flags);
        ++misses;
        if (cache.disabled()) {
            EXPECT_GT(clockBefore, RegExpCache::kWarmUpClock);
        } else {
            EXPECT_LE(clockBefore, RegExpCache::kWarmUpClock)
                << "still on past the warm-up at miss " << misses;
        }
    }
    EXPECT_EQ(misses, 1002);
    bool hit = true;
    EXPECT_EQ(cache.lookup(keys[0], flags, hit), nullptr);
    EXPECT_FALSE(hit);
    EXPECT_FALSE(cache.contains(keys[(misses - 1) % 5], flags));

    cache.purge();
    EXPECT_FALSE(cache.disabled());
    EXPECT_EQ(cache.clock(), 0u);
    EXPECT_NE(fillMiss(keys[0], flags), nullptr);
    EXPECT_TRUE(hits(keys[0], flags));
    cache.purge();
}

// Five keys in turn, each used three times: every eviction is of an entry with two
// extra uses, so the cache never counts as thrashing.
TEST_F(RegExpCacheTest, EvictedEntriesThatWereReusedKeepTheCacheOn) {
    String* flags = key("");
    String* keys[5] = {key("k0"), key("k1"), key("k2"), key("k3"), key("k4")};
    for (int round = 0; round < 600; ++round) {
        String* pattern = keys[round % 5];
        fillMiss(pattern, flags);
        EXPECT_TRUE(hits(pattern, flags));
        EXPECT_TRUE(hits(pattern, flags));
    }
    EXPECT_GT(cache.clock(), RegExpCache::kWarmUpClock);
    EXPECT_FALSE(cache.disabled());
    cache.purge();
}

TEST_F(RegExpCacheTest, ClearingAnEntryReleasesItsReferences) {
    String* pattern = key("p");
    String* flags = key("f");
    const uint32_t before = pattern->refCount();
    RegExpCacheEntry* entry = fillMiss(pattern, flags);
    EXPECT_EQ(pattern->refCount(), before + 1);
    RegExpCache::clearEntry(*entry);
    EXPECT_EQ(pattern->refCount(), before);
    EXPECT_TRUE(entry->isEmpty());
    EXPECT_EQ(entry->uses, 0u);
    EXPECT_EQ(entry->stamp, 0u);
}

}  // namespace
}  // namespace Quenvar
