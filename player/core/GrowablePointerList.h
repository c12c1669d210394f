#pragma once
// A growable array of pointers: `count` elements in an array of `capacity`. The list
// never shrinks. `reserve(n)` below a capacity of n grows the array to n when it has no
// capacity yet, and otherwise to the smallest multiple of twice the capacity above n
// (`grownCapacity`), so a run of small reserves doubles it rather than growing it by
// one; the elements move to the new array and the old one is freed. The elements belong
// to whoever put them in.

#include <cassert>
#include <cstdint>
#include <cstring>

#include "base/memory/SystemAlloc.h"

namespace coreplayer {

template <class T>
class GrowablePointerList {
public:
    GrowablePointerList() = default;
    ~GrowablePointerList() { Zunder::systemFree(m_elements); }
    GrowablePointerList(const GrowablePointerList&) = delete;
    GrowablePointerList& operator=(const GrowablePointerList&) = delete;

    static uint32_t grownCapacity(uint32_t capacity, uint32_t wanted) {
        if (capacity == 0) return wanted;
        return (wanted / (2 * capacity) + 1) * 2 * capacity;
    }

    void reserve(uint32_t wanted) {
        if (m_capacity >= wanted) return;
        const uint32_t capacity = grownCapacity(m_capacity, wanted);
        auto* elements = static_cast<T**>(Zunder::systemAlloc(size_t(capacity) * sizeof(T*), 0));
        if (m_count) std::memcpy(elements, m_elements, size_t(m_count) * sizeof(T*));
        Zunder::systemFree(m_elements);
        m_elements = elements;
        m_capacity = capacity;
    }
    void append(T* element) {
        if (m_count == m_capacity) reserve(m_count + 1);
        m_elements[m_count++] = element;
    }
    // Removes the first occurrence, keeping the order of the others; false when absent.
    bool remove(T* element) {
        for (uint32_t i = 0; i < m_count; ++i) {
            if (m_elements[i] != element) continue;
            std::memmove(m_elements + i, m_elements + i + 1, size_t(m_count - i - 1) * sizeof(T*));
            --m_count;
            return true;
        }
        return false;
    }
    T* at(uint32_t index) const {
        assert(index < m_count);
        return m_elements[index];
    }
    uint32_t count() const { return m_count; }
    uint32_t capacity() const { return m_capacity; }

private:
    T** m_elements = nullptr;
    uint32_t m_count = 0;
    uint32_t m_capacity = 0;
};

}  // namespace coreplayer
