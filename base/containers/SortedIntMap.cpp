/*
 * Keeps keys and values in two arrays where the same index names one entry, with keys strictly
 * ascending. The lookups and out-of-order inserts go through one binary search, whose negative
 * result also carries the insertion point. Indexes hold until the next insertion or clear.
 */
#include "base/containers/SortedIntMap.h"

#include <cstring>

#include "base/memory/GCHeap.h"
#include "base/memory/SystemAlloc.h"

namespace Zunder {

// The arrays come back uninitialised, so entries at or beyond m_count must not be read.
void SortedIntMap::allocate(int32_t capacity, int32_t** keys, uint64_t** values) {
    if (capacity < 0 || uint64_t(capacity) * sizeof(uint64_t) > 0xFFFFFFFFu) GCHeap::signalObjectTooLarge();
    *keys = capacity ? static_cast<int32_t*>(systemAlloc(size_t(capacity) * sizeof(int32_t), 0)) : nullptr;
    *values =
        capacity ? static_cast<uint64_t*>(systemAlloc(size_t(capacity) * sizeof(uint64_t), 0)) : nullptr;
}

void SortedIntMap::init(int32_t capacity) {
    allocate(capacity, &m_keys, &m_values);
    m_capacity = capacity;
    m_count = 0;
}

SortedIntMap::~SortedIntMap() {
    systemFree(m_keys);
    systemFree(m_values);
    m_capacity = m_count = 0;
}

int32_t SortedIntMap::find(int32_t key) const {
    int32_t low = 0;
    int32_t high = m_count;
    while (low < high) {
        const int32_t middle = (low + high - 1) / 2;
        if (m_keys[middle] < key)
            low = middle + 1;
        else if (m_keys[middle] > key)
            high = middle;
        else
            return middle;
    }
    // With keys 10, 20, 30, a search for 25 ends with low at 2 and returns -3. The complement
    // keeps a miss at index 0 (-1) distinct from a hit there (0).
    return ~low;
}

void SortedIntMap::grow() {
    // Doubling zero would stay zero, hence the start at 4; 64 bits let the limit test see the
    // doubled value.
    const int64_t capacity = m_capacity ? int64_t(m_capacity) * 2 : 4;
    if (capacity > 0x7FFFFFFF) GCHeap::signalObjectTooLarge();
    int32_t* keys;
    uint64_t* values;
    allocate(int32_t(capacity), &keys, &values);
    if (m_count) {
        std::memcpy(keys, m_keys, size_t(m_count) * sizeof(int32_t));
        std::memcpy(values, m_values, size_t(m_count) * sizeof(uint64_t));
    }
    systemFree(m_keys);
    systemFree(m_values);
    m_keys = keys;
    m_values = values;
    m_capacity = int32_t(capacity);
}

uint64_t SortedIntMap::put(int32_t key, uint64_t value) {
    if (m_count == 0 || key > m_keys[m_count - 1]) {
        if (m_count == m_capacity) grow();
        m_keys[m_count] = key;
        m_values[m_count++] = value;
        return 0;
    }
    const int32_t found = find(key);
    if (found >= 0) {
        const uint64_t previous = m_values[found];
        m_values[found] = value;
        return previous;
    }
    if (m_count == m_capacity) grow();
    // Growing keeps the order, so the index found before it still holds.
    const int32_t at = ~found;
    std::memmove(m_keys + at + 1, m_keys + at, size_t(m_count - at) * sizeof(int32_t));
    std::memmove(m_values + at + 1, m_values + at, size_t(m_count - at) * sizeof(uint64_t));
    m_keys[at] = key;
    m_values[at] = value;
    ++m_count;
    return 0;
}

int32_t SortedIntMap::floorIndex(int32_t key) const {
    const int32_t found = find(key);
    // With keys 10, 20, 30, key 25 would go in at 2, giving 1 (key 20); key 5 gives -1.
    return found >= 0 ? found : ~found - 1;
}

int32_t SortedIntMap::ceilingIndex(int32_t key) const {
    const int32_t found = find(key);
    return found >= 0 ? found : ~found;
}

}  // namespace Zunder
