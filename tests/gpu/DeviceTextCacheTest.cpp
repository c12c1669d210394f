// The list of device text caches a drawing context keeps: caches link in as the newest
// and out when destroyed; the list's pixel budget destroys the least recently drawn
// first, never the cache being made; emptying the list destroys every cache, and each
// destroyed cache tells whoever remembers it.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "render/gpu/draw/DeviceTextCache.h"

namespace {

// A cache that writes its name into `gone` when it is destroyed.
class NamedCache final : public render::DeviceTextCache {
public:
    NamedCache(render::DeviceTextCacheList& list, uint64_t pixels, char name, std::vector<char>& gone)
        : DeviceTextCache(list, pixels), m_name(name), m_gone(gone) {}
    ~NamedCache() override { m_gone.push_back(m_name); }

private:
    char m_name;
    std::vector<char>& m_gone;
};

std::vector<uint64_t> pixelsInOrder(const render::DeviceTextCacheList& list) {
    std::vector<uint64_t> order;
    for (const render::DeviceTextCache* at = list.head(); at; at = at->next()) order.push_back(at->pixels());
    return order;
}

TEST(DeviceTextCacheList, TheBudgetDestroysTheLeastRecentlyDrawnFirst) {
    std::vector<char> gone;
    render::DeviceTextCacheList list;
    list.setBudget(100);
    auto* a = new NamedCache(list, 40, 'a', gone);
    new NamedCache(list, 30, 'b', gone);
    new NamedCache(list, 20, 'c', gone);
    EXPECT_EQ(list.count(), 3u);
    EXPECT_EQ(list.pixels(), 90u);
    EXPECT_EQ(pixelsInOrder(list), (std::vector<uint64_t>{20, 30, 40}));
    list.touch(a);
    EXPECT_EQ(pixelsInOrder(list), (std::vector<uint64_t>{40, 20, 30}));
    // 90 + 25 is over: b, the oldest now, goes; 60 + 25 fits.
    new NamedCache(list, 25, 'd', gone);
    EXPECT_EQ(gone, std::vector<char>{'b'});
    EXPECT_EQ(pixelsInOrder(list), (std::vector<uint64_t>{25, 40, 20}));
    EXPECT_EQ(list.pixels(), 85u);
    // One larger than the whole budget empties the list and stays alone.
    new NamedCache(list, 150, 'e', gone);
    EXPECT_EQ(gone, (std::vector<char>{'b', 'c', 'a', 'd'}));
    EXPECT_EQ(pixelsInOrder(list), std::vector<uint64_t>{150});
    list.clear();
    EXPECT_EQ(gone.back(), 'e');
    EXPECT_EQ(list.count(), 0u);
    EXPECT_EQ(list.pixels(), 0u);
    EXPECT_EQ(list.head(), nullptr);
}

TEST(DeviceTextCacheList, ACacheDestroyedByItsOwnerLeavesTheListWhole) {
    std::vector<char> gone;
    {
        render::DeviceTextCacheList list;
        new NamedCache(list, 10, 'a', gone);
        auto* middle = new NamedCache(list, 20, 'b', gone);
        new NamedCache(list, 30, 'c', gone);
        delete middle;
        EXPECT_EQ(pixelsInOrder(list), (std::vector<uint64_t>{30, 10}));
        EXPECT_EQ(list.pixels(), 40u);
        list.touch(list.head()->next());
        EXPECT_EQ(pixelsInOrder(list), (std::vector<uint64_t>{10, 30}));
    }
    EXPECT_EQ(gone, (std::vector<char>{'b', 'a', 'c'})) << "the list's end destroys the rest";
}

}  // namespace
