#pragma once
// A player's cache of the device fonts its text fields asked for last: at most four
// items, most recently used first, each the face found for a requested name (compared
// ignoring ASCII case), pixel size and style code (exactly). A hit moves its item to the
// front; an insertion into a full cache drops the last item. The faces belong to the
// process's device-face cache, which outlives every player; the items only point at them.
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

namespace coreplayer {

struct SfntFont;

struct CTFontCacheItem {
    const SfntFont* font = nullptr;
    std::string name;
    float size = 0;
    uint32_t style = 0;
};

class CTFontCache {
public:
    static constexpr size_t kCapacity = 4;

    // The font of an equal request, made the most recent; null on a miss.
    const SfntFont* find(const std::string& name, float size, uint32_t style);
    // Puts the request's font in front, dropping the least recent item of a full cache.
    void insert(const SfntFont* font, const std::string& name, float size, uint32_t style);
    const std::vector<CTFontCacheItem>& items() const { return m_items; }

private:
    std::vector<CTFontCacheItem> m_items;
};

}  // namespace coreplayer
