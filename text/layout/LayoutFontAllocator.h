#pragma once
// The font library's memory interface over a layout memory record, for the font objects
// the layout library makes (lookup-engine runs, device faces): every request goes to
// the record it wraps. The adapter must outlive what was allocated through it.

#include <cstddef>

#include "text/layout/TextEngineError.h"
#include "text/layout/fonts/FontAllocator.h"

namespace coreplayer {

struct LayoutFontAllocator : FontAllocator {
    LayoutAllocator* layout;
    explicit LayoutFontAllocator(LayoutAllocator* allocator)
        : FontAllocator{&allocateBlock, &resizeBlock, &releaseBlock}, layout(allocator) {}
    static void* allocateBlock(FontAllocator* self, size_t size) {
        LayoutAllocator* a = static_cast<LayoutFontAllocator*>(self)->layout;
        return a->allocate(a, size);
    }
    static void* resizeBlock(FontAllocator* self, void* block, size_t size, const void*) {
        LayoutAllocator* a = static_cast<LayoutFontAllocator*>(self)->layout;
        return a->resize(a, block, size);
    }
    static void releaseBlock(FontAllocator* self, void* block) {
        LayoutAllocator* a = static_cast<LayoutFontAllocator*>(self)->layout;
        a->release(a, block);
    }
};

}  // namespace coreplayer
