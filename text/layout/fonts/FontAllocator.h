#pragma once
// The font library's memory interface. The library never calls the system allocator:
// every object records the allocator it was made with and frees itself and its arrays
// through it. `realloc` takes an optional extra argument (the coverage bitmap's pixel
// bounds when a glyph bitmap grows), which allocators are free to ignore.

#include <cstddef>
#include <new>
#include <utility>

namespace coreplayer {

struct FontAllocator {
    void* (*alloc)(FontAllocator* self, size_t size);
    void* (*realloc)(FontAllocator* self, void* block, size_t size, const void* extra);
    void (*free)(FontAllocator* self, void* block);
};

// The process allocator behind a `FontAllocator`, for clients that have no pool of
// their own.
FontAllocator* processFontAllocator();

// Makes a zero-initialised T in memory from `allocator`; null when the request fails.
template <typename T>
T* fontNew(FontAllocator* allocator) {
    void* block = allocator ? allocator->alloc(allocator, sizeof(T)) : nullptr;
    return block ? new (block) T{} : nullptr;
}
template <typename T>
void fontDelete(FontAllocator* allocator, T* object) {
    if (!object) return;
    object->~T();
    allocator->free(allocator, object);
}

}  // namespace coreplayer
