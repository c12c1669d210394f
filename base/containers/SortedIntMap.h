#pragma once
// A map from 32-bit signed keys to 64-bit values, kept as two parallel arrays sorted by
// key (no duplicates) and searched by binary search. Keys that arrive in ascending
// order, the common case, are appended in constant time.

#include <cstdint>

namespace Zunder {

class SortedIntMap {
public:
    SortedIntMap() { init(1024); }
    explicit SortedIntMap(int32_t capacity) { init(capacity); }
    ~SortedIntMap();
    SortedIntMap(const SortedIntMap&) = delete;
    SortedIntMap& operator=(const SortedIntMap&) = delete;

    void init(int32_t capacity);

    // The key's index, or the complement of the index where it would be inserted.
    int32_t find(int32_t key) const;
    // The value the key had, or 0 for a new key.
    uint64_t put(int32_t key, uint64_t value);
    bool contains(int32_t key) const { return find(key) >= 0; }
    uint64_t valueAt(int32_t index) const { return index >= 0 && index < m_count ? m_values[index] : 0; }
    int32_t keyAt(int32_t index) const { return index >= 0 && index < m_count ? m_keys[index] : -1; }
    // The greatest key not above `key`, or -1.
    int32_t floorIndex(int32_t key) const;
    // The smallest key not below `key`, or count().
    int32_t ceilingIndex(int32_t key) const;
    void clear() { m_count = 0; }
    int32_t count() const { return m_count; }
    int32_t capacity() const { return m_capacity; }

private:
    void grow();
    void allocate(int32_t capacity, int32_t** keys, uint64_t** values);

    int32_t* m_keys = nullptr;
    uint64_t* m_values = nullptr;
    int32_t m_capacity = 0;
    int32_t m_count = 0;
};

}  // namespace Zunder
