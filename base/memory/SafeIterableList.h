#pragma once
// A list of pointers that may change while it is being iterated. While an iterator is
// active, removal only nulls the entry and addition fills a hole first; the array is
// compacted once no iterator is active. Iteration starts at the cursor, where the last
// iteration stopped, so that repeated partial iterations take turns among the entries.

#include <cstdint>
#include <cstring>

#include "base/memory/SystemAlloc.h"

namespace Zunder {

[[noreturn]] void signalListTooLarge();

template <class T>
class SafeIterableList {
public:
    SafeIterableList() = default;
    ~SafeIterableList() { destroy(); }
    SafeIterableList(const SafeIterableList&) = delete;
    SafeIterableList& operator=(const SafeIterableList&) = delete;

    void destroy() {
        systemFree(m_items);
        m_items = nullptr;
        m_count = m_capacity = m_cursor = 0;
        m_hasHoles = false;
    }

    uint32_t count() const { return m_count; }

    void add(T* item) {
        if (m_iterators == 0) compact();
        if (m_hasHoles) {
            for (uint32_t i = 0; i < m_count; ++i) {
                if (!m_items[i]) {
                    m_items[i] = item;
                    return;
                }
            }
            m_hasHoles = false;
        }
        if (m_count == m_capacity) grow();
        m_items[m_count++] = item;
    }

    void remove(T* item) {
        if (m_iterators == 0) compact();
        for (uint32_t i = 0; i < m_count; ++i) {
            if (m_items[i] != item) continue;
            if (m_iterators > 0) {
                // The count stays, so active iterators keep their positions.
                m_items[i] = nullptr;
                m_hasHoles = true;
            } else {
                std::memmove(m_items + i, m_items + i + 1, (m_count - i - 1) * sizeof(T*));
                --m_count;
                if (m_cursor > i) --m_cursor;
            }
            return;
        }
    }

    class Iterator {
    public:
        explicit Iterator(SafeIterableList& list) : m_list(list), m_start(list.m_cursor) {
            ++m_list.m_iterators;
        }
        ~Iterator() { m_list.endIteration(); }
        Iterator(const Iterator&) = delete;
        Iterator& operator=(const Iterator&) = delete;

        // The next non-null entry, or null when every entry has been visited.
        T* next() {
            while (m_visited < m_list.m_count) {
                const uint32_t index = (m_start + m_visited) % m_list.m_count;
                ++m_visited;
                if (T* item = m_list.m_items[index]) {
                    m_list.m_cursor = (index + 1) % m_list.m_count;
                    return item;
                }
            }
            return nullptr;
        }

    private:
        SafeIterableList& m_list;
        uint32_t m_start;
        uint32_t m_visited = 0;
    };

private:
    void grow() {
        const uint64_t capacity = uint64_t(m_capacity) + 4;
        if (capacity * sizeof(T*) > UINT32_MAX) signalListTooLarge();
        auto** items = static_cast<T**>(systemAlloc(capacity * sizeof(T*), kSystemAllocZero));
        if (m_count) std::memcpy(items, m_items, m_count * sizeof(T*));
        systemFree(m_items);
        m_items = items;
        m_capacity = uint32_t(capacity);
    }

    void endIteration() {
        if (m_count) {
            for (uint32_t steps = 0; steps < m_count && !m_items[m_cursor % m_count]; ++steps)
                m_cursor = (m_cursor + 1) % m_count;
        }
        if (--m_iterators == 0 && m_hasHoles) compact();
    }

    // Moves the entries down over the holes, keeping the cursor on the same entry.
    void compact() {
        if (!m_hasHoles) return;
        uint32_t kept = 0;
        uint32_t cursor = 0;
        for (uint32_t i = 0; i < m_count; ++i) {
            if (i == m_cursor) cursor = kept;
            if (m_items[i]) m_items[kept++] = m_items[i];
        }
        for (uint32_t i = kept; i < m_count; ++i) m_items[i] = nullptr;
        m_count = kept;
        m_cursor = kept ? cursor % kept : 0;
        m_hasHoles = false;
    }

    uint32_t m_count = 0;
    uint32_t m_capacity = 0;
    T** m_items = nullptr;
    uint32_t m_iterators = 0;
    bool m_hasHoles = false;
    uint32_t m_cursor = 0;
};

}  // namespace Zunder
