/*
 * Provides a shared FontAllocator over the C heap, built on the first call and handed out by
 * pointer afterwards.
 */
#include "text/layout/fonts/FontAllocator.h"

#include <cstdlib>

namespace coreplayer {

uint32_t hostAllocatorOption(FontAllocator*, uint32_t index) {
    return index <= 3 ? 1u : 0u;
}

FontAllocator* processFontAllocator() {
    // Zero sizes become 1, since malloc(0) may return null and callers take null for exhausted
    // memory.
    static FontAllocator allocator{
        [](FontAllocator*, size_t size) { return std::malloc(size ? size : 1); },
        [](FontAllocator*, void* block, size_t size, const void*) {
            return std::realloc(block, size ? size : 1);
        },
        [](FontAllocator*, void* block) { std::free(block); },
        &hostAllocatorOption,
    };
    return &allocator;
}

}  // namespace coreplayer
