#pragma once
// A growing array of plain values whose memory comes from a `FontAllocator`. A failed
// growth records kind 0x0E in the array's status and leaves the array as it was; later
// appends then do nothing, so a caller checks the status once at the end.

#include <cstdint>
#include <cstring>

#include "text/layout/fonts/FontAllocator.h"
#include "text/layout/fonts/FontStatus.h"

namespace coreplayer {

constexpr uint32_t kGrowableArrayNoMemory = fontErrorCode(0x41, kModuleRenderer, kFontNoBuffer);

template <typename T>
struct GrowableArray {
    FontAllocator* allocator = nullptr;
    FontStatus* status = nullptr;
    T* data = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0;

    void init(FontAllocator* memory, FontStatus* cell) {
        allocator = memory;
        status = cell;
    }
    bool reserve(uint32_t wanted) {
        if (wanted <= capacity) return true;
        if (failed(status)) return false;
        uint64_t grown = capacity ? uint64_t{capacity} * 2 : 16;
        while (grown < wanted) grown *= 2;
        if (grown * sizeof(T) > UINT32_MAX) {
            setFirstError(status, kGrowableArrayNoMemory);
            return false;
        }
        void* block = allocator->realloc(allocator, data, static_cast<size_t>(grown * sizeof(T)), nullptr);
        if (!block) {
            setFirstError(status, kGrowableArrayNoMemory);
            return false;
        }
        data = static_cast<T*>(block);
        capacity = static_cast<uint32_t>(grown);
        return true;
    }
    bool append(const T& value) {
        if (!reserve(count + 1)) return false;
        data[count++] = value;
        return true;
    }
    // Opens a hole of one element at `index` and stores `value` there.
    bool insert(uint32_t index, const T& value) {
        if (!reserve(count + 1)) return false;
        std::memmove(static_cast<void*>(data + index + 1), data + index, sizeof(T) * (count - index));
        data[index] = value;
        ++count;
        return true;
    }
    void clear() { count = 0; }
    void release() {
        if (data) allocator->free(allocator, data);
        data = nullptr;
        count = capacity = 0;
    }
    T& operator[](uint32_t index) { return data[index]; }
    const T& operator[](uint32_t index) const { return data[index]; }
};

}  // namespace coreplayer
