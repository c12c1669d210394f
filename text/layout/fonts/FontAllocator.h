#pragma once
// The memory interface of the font library and of the text layout library that uses it.
// Neither library calls the system allocator: every object records the allocator it was
// made with and frees itself and its arrays through it and nothing else. `alloc` answers
// null when memory is exhausted; `realloc` takes an optional extra argument (the coverage
// bitmap's pixel bounds when a glyph bitmap grows), which allocators are free to ignore,
// and leaves the old block valid when it answers null; `free` accepts null. `option`
// answers the host's option values 0 to 3 (the layout library reads option 1); it may be
// null in allocators that serve the font library alone.

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

namespace coreplayer {

struct FontAllocator {
    void* (*alloc)(FontAllocator* self, size_t size) = nullptr;
    void* (*realloc)(FontAllocator* self, void* block, size_t size, const void* extra) = nullptr;
    void (*free)(FontAllocator* self, void* block) = nullptr;
    uint32_t (*option)(FontAllocator* self, uint32_t index) = nullptr;
};

// The host's option values: 1 for each of the four options, 0 beyond them.
uint32_t hostAllocatorOption(FontAllocator* self, uint32_t index);

// The process allocator behind a `FontAllocator`, for clients that have no pool of
// their own.
FontAllocator* processFontAllocator();

// Makes a zero-initialised T in memory from `allocator`; null when the request fails.
template <typename T>
T* fontNew(FontAllocator* allocator) {
    void* block = allocator ? allocator->alloc(allocator, sizeof(T)) : nullptr;
    return block ? new (block) T{} : nullptr;
}
// Destroys and frees a `fontNew` object; accepts null.
template <typename T>
void fontDelete(FontAllocator* allocator, T* object) {
    if (!object) return;
    object->~T();
    allocator->free(allocator, object);
}

}  // namespace coreplayer
