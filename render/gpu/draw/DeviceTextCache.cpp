/*
 * Keeps device text caches in a doubly linked list, newest at the head, where deleting a cache is
 * what unlinks it and takes its pixels off the sum.
 */
#include "render/gpu/draw/DeviceTextCache.h"

namespace render {

// Each delete moves `m_head` on through the cache's destructor, which ends the loop.
void DeviceTextCacheList::clear() {
    while (m_head) delete m_head;
}

void DeviceTextCacheList::touch(DeviceTextCache* cache) {
    // A cache of another list is ignored, as moving it would spoil both lists' links and sums.
    if (!cache || cache->m_list != this || cache == m_head) return;
    unlink(cache);
    link(cache);
}

void DeviceTextCacheList::link(DeviceTextCache* cache) {
    cache->m_prev = nullptr;
    cache->m_next = m_head;
    if (m_head) m_head->m_prev = cache;
    m_head = cache;
    if (!m_tail) m_tail = cache;
    ++m_count;
    m_pixels += cache->m_pixels;
}

void DeviceTextCacheList::unlink(DeviceTextCache* cache) {
    if (cache->m_prev)
        cache->m_prev->m_next = cache->m_next;
    else
        m_head = cache->m_next;
    if (cache->m_next)
        cache->m_next->m_prev = cache->m_prev;
    else
        m_tail = cache->m_prev;
    cache->m_prev = cache->m_next = nullptr;
    --m_count;
    m_pixels -= cache->m_pixels;
}

DeviceTextCache::DeviceTextCache(DeviceTextCacheList& list, uint64_t pixels)
    : m_list(&list), m_pixels(pixels) {
    while (list.m_tail && list.m_pixels + pixels > list.m_budget) delete list.m_tail;
    list.link(this);
}

DeviceTextCache::~DeviceTextCache() {
    if (m_list) m_list->unlink(this);
}

}  // namespace render
