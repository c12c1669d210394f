#pragma once
// Device text kept by one GPU drawing context: pixels the device-text road painted once
// and draws again while nothing they show has changed. A cache links itself at the head
// of its context's `deviceTextCaches` list when it is made and unlinks itself when it is
// destroyed. The list keeps the sum of its caches' pixels within a budget, destroying
// the least recently drawn caches first (never the one being made, so a single cache
// larger than the budget stays alone); destroying the list, emptying it
// (`releaseGLResources`) and the context's end destroy every cache on it.
//
// Whoever remembers a cache learns of its end through the cache's own destructor.

#include <cstddef>
#include <cstdint>

namespace render {

class DeviceTextCache;

class DeviceTextCacheList {
public:
    // 8 Mi pixels: 32 MiB of painted pixels, as much again in textures.
    static constexpr uint64_t kPixelBudget = uint64_t(8) << 20;

    DeviceTextCacheList() = default;
    ~DeviceTextCacheList() { clear(); }
    DeviceTextCacheList(const DeviceTextCacheList&) = delete;
    DeviceTextCacheList& operator=(const DeviceTextCacheList&) = delete;

    // Destroys every cache on the list.
    void clear();
    // The cache was drawn: it becomes the newest.
    void touch(DeviceTextCache* cache);

    DeviceTextCache* head() const { return m_head; }
    size_t count() const { return m_count; }
    uint64_t pixels() const { return m_pixels; }
    void setBudget(uint64_t pixels) { m_budget = pixels; }

private:
    friend class DeviceTextCache;
    void link(DeviceTextCache* cache);
    void unlink(DeviceTextCache* cache);

    DeviceTextCache* m_head = nullptr;
    DeviceTextCache* m_tail = nullptr;
    size_t m_count = 0;
    uint64_t m_pixels = 0;
    uint64_t m_budget = kPixelBudget;
};

class DeviceTextCache {
public:
    // Links the cache in as the newest, first destroying the oldest others while the
    // list's pixels and these would exceed its budget.
    DeviceTextCache(DeviceTextCacheList& list, uint64_t pixels);
    virtual ~DeviceTextCache();
    DeviceTextCache(const DeviceTextCache&) = delete;
    DeviceTextCache& operator=(const DeviceTextCache&) = delete;

    DeviceTextCacheList* list() const { return m_list; }
    DeviceTextCache* next() const { return m_next; }
    uint64_t pixels() const { return m_pixels; }

private:
    friend class DeviceTextCacheList;
    DeviceTextCacheList* m_list;
    DeviceTextCache* m_prev = nullptr;
    DeviceTextCache* m_next = nullptr;
    uint64_t m_pixels;
};

}  // namespace render
