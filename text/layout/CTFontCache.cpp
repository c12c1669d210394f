/*
 * Keeps the list in order of use by rotating a hit to the head and popping the tail before an
 * insertion.
 */
#include "text/layout/CTFontCache.h"

#include <algorithm>

#include "base/text/ByteString.h"

namespace coreplayer {

const SfntFont* CTFontCache::find(const std::string& name, float size, uint32_t style) {
    auto hit = std::find_if(m_items.begin(), m_items.end(), [&](const CTFontCacheItem& item) {
        return item.size == size && item.style == style &&
               Zunder::stringsEqual(item.name.c_str(), name.c_str(), false);
    });
    if (hit == m_items.end()) return nullptr;
    // Rotation keeps the order of the items passed over: A B C with a hit on C becomes C A B.
    std::rotate(m_items.begin(), hit, hit + 1);
    return m_items.front().font;
}

void CTFontCache::insert(const SfntFont* font, const std::string& name, float size, uint32_t style) {
    if (m_items.size() >= kCapacity) m_items.pop_back();
    m_items.insert(m_items.begin(), CTFontCacheItem{font, name, size, style});
}

}  // namespace coreplayer
