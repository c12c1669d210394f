/*
 * Checks a bounded cache of garbage-collected items, first alone and then as the three caches a
 * core owns. The standalone tests park the cache in a rooted slot, add items that count their own
 * destruction, and read the contents back by following the links from first(). Which item an add
 * evicts is not predicted: the tests compare the list before and after it. The core tests go
 * through setCacheSize and flushCaches and then look at capacities, counts and console output.
 */
#include "vm/core/QCache.h"
#include "vm/core/VerboseOptions.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/memory/GCRoot.h"
#include "tests/vm/CapturingStream.h"
#include "tests/vm/StringTestSupport.h"
#include "vm/core/AvmCore.h"

namespace Quenvar {

class QCacheTest : public CoreTest {
protected:
    // An item that reports its destruction.
    class Item : public QCachedItem {
    public:
        // The counter lives in the fixture, so it can still be read after the item is gone; a null
        // pointer turns counting off.
        explicit Item(int* destroyed) : m_destroyed(destroyed) {}
        ~Item() override {
            if (m_destroyed) ++*m_destroyed;
        }

    private:
        int* m_destroyed;
    };

    // The root is registered with gc, so the base set-up runs before it, and TearDown drops it
    // before the base tear-down.
    void SetUp() override {
        CoreTest::SetUp();
        m_root = std::make_unique<Zunder::GCRoot>(gc, m_held, sizeof m_held);
    }
    void TearDown() override {
        m_root.reset();
        CoreTest::TearDown();
    }

    // A cache held from a root for the whole test.
    QCache* newCache(uint32_t maximum) {
        // A second call overwrites slot 0, so the root then keeps the new cache and no longer the
        // earlier one.
        auto* cache = new (gc) QCache(maximum);
        m_held[0] = cache;
        return cache;
    }
    Item* item() { return new (gc) Item(&destroyed); }

    static std::vector<QCachedItem*> itemsOf(const QCache* cache) {
        std::vector<QCachedItem*> items;
        for (QCachedItem* at = cache->first(); at; at = at->next()) items.push_back(at);
        return items;
    }

    // Collects without looking at the stack: what only the stack held dies.
    void collect() { gc->collect(false, true); }

    int destroyed = 0;
    void* m_held[2] = {};

private:
    std::unique_ptr<Zunder::GCRoot> m_root;
};

TEST_F(QCacheTest, ACacheOfOneHoldsOnlyTheItemAddedLast) {
    QCache* cache = newCache(1);
    Item* first = item();
    EXPECT_EQ(cache->add(first), nullptr);
    Item* second = item();
    EXPECT_EQ(cache->add(second), first);
    EXPECT_EQ(first->next(), nullptr);
    EXPECT_EQ(itemsOf(cache), std::vector<QCachedItem*>{second});
    EXPECT_EQ(cache->count(), 1u);
}

TEST_F(QCacheTest, AFullCacheEvictsOneOfItsOwnItemsAndKeepsTheNewestAtTheHead) {
    QCache* cache = newCache(4);
    std::set<QCachedItem*> everAdded;
    for (int i = 0; i < 200; ++i) {
        Item* added = item();
        everAdded.insert(added);
        // The order is taken before the add because the victim is not known in advance; the check
        // below removes whatever add returned from this list.
        const std::vector<QCachedItem*> before = itemsOf(cache);
        QCachedItem* evicted = cache->add(added);
        const std::vector<QCachedItem*> after = itemsOf(cache);
        ASSERT_EQ(cache->first(), added);
        ASSERT_EQ(cache->count(), after.size());
        if (i < 4) {
            ASSERT_EQ(evicted, nullptr);
            ASSERT_EQ(after.size(), before.size() + 1);
            continue;
        }
        ASSERT_NE(evicted, nullptr);
        ASSERT_NE(evicted, added);
        // The victim must leave with its link cleared, or it would still lead into the list it
        // left.
        ASSERT_EQ(evicted->next(), nullptr);
        ASSERT_EQ(after.size(), 4u);
        // The survivors are the old items less the evicted one, in their old order.
        std::vector<QCachedItem*> expected{added};
        for (QCachedItem* old : before)
            if (old != evicted) expected.push_back(old);
        ASSERT_EQ(after, expected);
    }
}

TEST_F(QCacheTest, EvictionReachesEveryPosition) {
    QCache* cache = newCache(3);
    for (int i = 0; i < 3; ++i) cache->add(item());
    std::set<size_t> positions;
    // Position 0 is the newest item and 2 the oldest. The loop ends once each has been evicted,
    // and 300 adds bound it if one is never picked.
    for (int i = 0; i < 300 && positions.size() < 3; ++i) {
        const std::vector<QCachedItem*> before = itemsOf(cache);
        QCachedItem* evicted = cache->add(item());
        for (size_t p = 0; p < before.size(); ++p)
            if (before[p] == evicted) positions.insert(p);
    }
    EXPECT_EQ(positions, (std::set<size_t>{0, 1, 2}));
}

TEST_F(QCacheTest, AMaximumOfZeroIsUnlimited) {
    struct Case {
        bool byResize;
    };
    // Zero means no limit both in the constructor and in resize, and maximum() reports it as
    // kUnlimited. The second case starts at 2, so a resize that was ignored would evict on the
    // third add.
    for (auto [byResize] : {Case{false}, Case{true}}) {
        QCache* cache = newCache(byResize ? 2 : 0);
        if (byResize) cache->resize(0);
        EXPECT_EQ(cache->maximum(), QCache::kUnlimited);
        for (int i = 0; i < 100; ++i) ASSERT_EQ(cache->add(item()), nullptr);
        EXPECT_EQ(cache->count(), 100u);
        EXPECT_EQ(itemsOf(cache).size(), 100u);
    }
}

TEST_F(QCacheTest, ResizeAndFlushEmptyTheCacheAndUnlinkEveryItem) {
    QCache* cache = newCache(8);
    std::vector<Item*> items;
    for (int i = 0; i < 5; ++i) {
        items.push_back(item());
        cache->add(items.back());
    }
    // Five items shrink to none, not to two: resize empties the cache before the new maximum
    // applies.
    cache->resize(2);
    EXPECT_EQ(cache->count(), 0u);
    EXPECT_EQ(cache->first(), nullptr);
    EXPECT_EQ(cache->maximum(), 2u);
    for (Item* old : items) EXPECT_EQ(old->next(), nullptr);
    // The new maximum holds from here on.
    EXPECT_EQ(cache->add(items[0]), nullptr);
    EXPECT_EQ(cache->add(items[1]), nullptr);
    EXPECT_NE(cache->add(items[2]), nullptr);
    cache->flush();
    EXPECT_EQ(cache->count(), 0u);
    for (Item* old : items) EXPECT_EQ(old->next(), nullptr);
}

TEST_F(QCacheTest, CachedItemsLiveAndDiscardedItemsAreCollectable) {
    QCache* cache = newCache(3);
    // A separate frame that is not inlined keeps the item pointers out of the test's own frame,
    // leaving the cache as what holds them.
    [&]() __attribute__((noinline)) {
        for (int i = 0; i < 3; ++i) cache->add(item());
    }
    ();
    collect();
    EXPECT_EQ(destroyed, 0);
    // Each add past the maximum discards one item, which then has nothing keeping it.
    [&]() __attribute__((noinline)) {
        for (int i = 0; i < 2; ++i) cache->add(item());
    }
    ();
    collect();
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(itemsOf(cache).size(), 3u);
    cache->resize(1);
    collect();
    // Two evicted earlier plus the three dropped by resize make five.
    EXPECT_EQ(destroyed, 5);
}

// ----- the core's caches

class CoreCacheTest : public CoreTest {
protected:
    class Item : public QCachedItem {};
};

TEST_F(CoreCacheTest, TheCoreStartsWithCachesOf32And1And32) {
    EXPECT_EQ(core->bindingsCache->maximum(), 32u);
    EXPECT_EQ(core->metadataCache->maximum(), 1u);
    EXPECT_EQ(core->signatureCache->maximum(), 32u);
}

TEST_F(CoreCacheTest, SetCacheSizeSetsEachCapacityAndDiscardsTheContents) {
    // One item goes into each cache, so a count of zero afterwards shows that the contents were
    // discarded.
    for (QCache* cache : {core->bindingsCache, core->metadataCache, core->signatureCache})
        cache->add(new (gc) Item);
    core->setCacheSize({5, 0, 7});
    EXPECT_EQ(core->bindingsCache->maximum(), 5u);
    EXPECT_EQ(core->metadataCache->maximum(), QCache::kUnlimited);
    EXPECT_EQ(core->signatureCache->maximum(), 7u);
    for (QCache* cache : {core->bindingsCache, core->metadataCache, core->signatureCache})
        EXPECT_EQ(cache->count(), 0u);
}

TEST_F(CoreCacheTest, FlushCachesEmptiesAllThreeAndKeepsTheirCapacities) {
    for (QCache* cache : {core->bindingsCache, core->metadataCache, core->signatureCache})
        cache->add(new (gc) Item);
    core->flushCaches();
    for (QCache* cache : {core->bindingsCache, core->metadataCache, core->signatureCache})
        EXPECT_EQ(cache->count(), 0u);
    EXPECT_EQ(core->metadataCache->maximum(), 1u);
}

TEST_F(CoreCacheTest, SetCacheSizePrintsOneLineOnlyWithTheTraitsBit) {
    struct Case {
        uint32_t verboseFlags;
        const char* printed;
    };
    // The middle case sets each bit but the traits one and still prints nothing. The third size,
    // 9, does not appear in the line.
    for (auto [flags, printed] : {Case{0, ""}, Case{~kVerboseTraits, ""},
                                  Case{kVerboseTraits, "setCacheSize: bindings 65535 metadata 0\n"}}) {
        std::string text;
        core->setConsoleStream(new (gc) CapturingStream(&text));
        core->verboseFlags = flags;
        core->setCacheSize({65535, 0, 9});
        // The stream holds a pointer to text, so it is detached before text goes out of scope.
        core->setConsoleStream(nullptr);
        EXPECT_EQ(text, printed) << std::hex << flags;
    }
}

}  // namespace Quenvar
