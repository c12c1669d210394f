/*
 * Keeps painted text runs as alpha textures in a list ordered by last use, with a hash map from
 * each run's key to its place in the list. A caller looks a run up with `find`, paints it and
 * hands the coverage to `add` on a miss, then passes the entry to `draw`. The list owns the
 * entries, and `m_pixels` is the sum of their areas, so list, map and sum have to change together.
 * An entry pointer holds only until `find`, `add` or `clear` drops that entry.
 */
#include "render/gpu/draw/DeviceGlyphCache.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>

#include "render/gpu/draw/GLDrawContext.h"
#include "render/gpu/draw/QuadTriangles.h"
#include "render/gpu/textures/GLTexture.h"
#include "render/gpu/textures/TextureFormats.h"

namespace render {

size_t DeviceRunKeyHash::operator()(const DeviceRunKey& key) const {
    size_t hash = std::hash<const void*>()(key.face);
    auto mix = [&hash](size_t value) { hash ^= value + 0x9E3779B97F4A7C15ull + (hash << 6) + (hash >> 2); };
    mix(key.style);
    mix(std::hash<double>()(key.pixelSize));
    mix(std::hash<double>()(key.letterSpacing));
    // The casts make negative offsets wrap instead of overflowing: a box at (-2, 5) gives
    // 4294967234 + 5 = 4294967239.
    mix(uint32_t(key.boxX) * 31u + uint32_t(key.boxY));
    mix(uint32_t(key.width) * 31u + uint32_t(key.height));
    for (uint16_t code : key.text) mix(code);
    return hash;
}

DeviceGlyphCache::Entry::~Entry() {
    if (m_texture) m_texture->releaseTexture(m_context, false);
}

bool DeviceGlyphCache::Entry::usable() const {
    return m_texture && m_texture->isValid();
}

// The filter asked for is ignored, since a run is shown one texel to a pixel. An entry serves only
// the context it was made in.
bool DeviceGlyphCache::Entry::bind(GLDrawContext* context, uint32_t unit, int32_t, int32_t) {
    if (context != m_context || !usable()) return false;
    return m_texture->bind(m_context, unit, kFilterNearest);
}

void DeviceGlyphCache::Entry::unbind(GLDrawContext* context, uint32_t unit) {
    if (m_texture) m_texture->unbind(context, unit);
}

// The pixels are not kept: a texture given up makes the run be painted again.
void DeviceGlyphCache::Entry::release() {
    if (m_texture) m_texture->releaseTexture(m_context, false);
}

DeviceGlyphCache::Entry* DeviceGlyphCache::find(const DeviceRunKey& key) {
    auto found = m_entries.find(key);
    if (found == m_entries.end()) return nullptr;
    Order::iterator entry = found->second;
    if (!(*entry)->usable()) {
        drop(entry);
        return nullptr;
    }
    // Splicing moves the node itself, so the iterator kept in the map stays good.
    m_order.splice(m_order.begin(), m_order, entry);
    return entry->get();
}

bool DeviceGlyphCache::holds(const DeviceRunKey& key) const {
    auto found = m_entries.find(key);
    return found != m_entries.end() && (*found->second)->usable();
}

DeviceGlyphCache::Entry* DeviceGlyphCache::add(DeviceRunKey key, const uint8_t* coverage, size_t rowStep) {
    if (key.width <= 0 || key.height <= 0 || !coverage) return nullptr;
    // The key came by value, so it outlives the entry dropped here even if it was copied from it.
    if (auto found = m_entries.find(key); found != m_entries.end()) drop(found->second);
    const uint64_t area = uint64_t(key.width) * uint64_t(key.height);
    while (!m_order.empty() && m_pixels + area > m_budget) drop(std::prev(m_order.end()));
    std::unique_ptr<Entry> made(new Entry(m_context, std::move(key)));
    // The key has been moved from; its size is read from the entry from here on.
    const DeviceRunKey& kept = made->m_key;
    made->m_texture = m_context.createTexture(made.get());
    // On failure the unlisted entry is destroyed with its texture and the sum is unchanged, but
    // runs already evicted stay gone.
    if (!made->m_texture || !made->m_texture->allocate(&m_context, kept.width, kept.height, kFormatAlpha8) ||
        !made->m_texture->upload(&m_context, 0, 0, uint32_t(kept.width), uint32_t(kept.height), coverage,
                                 rowStep, kFormatAlpha8, nullptr))
        return nullptr;
    ++m_uploads;
    m_pixels += area;
    m_order.push_front(std::move(made));
    m_entries.emplace(m_order.front()->m_key, m_order.begin());
    return m_order.front().get();
}

void DeviceGlyphCache::drop(Order::iterator entry) {
    m_pixels -= uint64_t((*entry)->m_key.width) * uint64_t((*entry)->m_key.height);
    // The key belongs to the entry, so the list node has to be erased last.
    m_entries.erase((*entry)->m_key);
    m_order.erase(entry);
}

void DeviceGlyphCache::clear() {
    m_entries.clear();
    m_order.clear();
    m_pixels = 0;
}

// Placed in pixels, the model transform scaling them by the coordinate scale, as the
// glyph atlas's quads are; the nearest texel gives each pixel its coverage.
bool DeviceGlyphCache::draw(Entry& entry, const DrawState& state, int32_t penX, int32_t penY, uint32_t argb) {
    if (!entry.usable()) return false;
    if (!m_context.setupGlyphQuads(state, &entry)) return false;
    const DeviceRunKey& key = entry.key();
    // With the pen at 100, a box at -3 and a width of 20, the quad spans 97 to 117 and the texels
    // 0 to 20.
    const float x0 = float(penX + key.boxX), y0 = float(penY + key.boxY);
    const float x1 = x0 + float(key.width), y1 = y0 + float(key.height);
    const float positions[8] = {x0, y0, x1, y0, x0, y1, x1, y1};
    const float texels[8] = {
        0, 0, float(key.width), 0, 0, float(key.height), float(key.width), float(key.height)};
    const uint32_t colours[4] = {argb, argb, argb, argb};
    return m_context.drawColoredGlyphs(positions, texels, reinterpret_cast<const uint8_t*>(colours),
                                       kQuadTriangles, uint32_t(std::size(kQuadTriangles)));
}

}  // namespace render
