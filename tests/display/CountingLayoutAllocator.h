/*
 * Lets tests check that code handed a LayoutAllocator releases its blocks and survives a refused
 * request. The static callbacks get the base record and cast it back, so they share the counters
 * of the CountingAllocator they were called through.
 */
#pragma once
// A layout memory record for tests: counts live blocks and can refuse the Nth request
// from now on (allocations and resizes counted together), and a UTF-16 reader that
// reports unpaired surrogates.

#include <cstdint>
#include <cstdlib>

#include "text/layout/TextEngineError.h"

namespace coreplayer {

struct CountingAllocator : LayoutAllocator {
    int live = 0;
    int requests = 0;
    int failAt = -1;

    CountingAllocator() : LayoutAllocator{&allocateBlock, &resizeBlock, &releaseBlock, &optionValue} {}
    // 0 refuses the very next request. The number matches once, so later requests succeed again.
    void failRequest(int fromNow) { failAt = requests + fromNow; }
    bool refuses(LayoutAllocator* self) {
        auto* me = static_cast<CountingAllocator*>(self);
        return me->requests++ == me->failAt;
    }
    static void* allocateBlock(LayoutAllocator* self, size_t size) {
        auto* me = static_cast<CountingAllocator*>(self);
        if (me->refuses(self)) return nullptr;
        ++me->live;
        // malloc(0) may return null, which callers would take for a refusal.
        return std::malloc(size ? size : 1);
    }
    static void* resizeBlock(LayoutAllocator* self, void* block, size_t size) {
        auto* me = static_cast<CountingAllocator*>(self);
        // A refused resize leaves the old block valid and still counted.
        if (me->refuses(self)) return nullptr;
        if (!block) ++me->live;
        return std::realloc(block, size);
    }
    static void releaseBlock(LayoutAllocator* self, void* block) {
        if (!block) return;
        --static_cast<CountingAllocator*>(self)->live;
        std::free(block);
    }
    static uint32_t optionValue(LayoutAllocator*, uint32_t) { return 1; }
};

inline int32_t readUtf16(const char16_t* text, int32_t* position, int32_t end) {
    char16_t unit = text[(*position)++];
    // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. A lone surrogate uses up one unit and
    // gives -1.
    if (unit >= 0xD800 && unit < 0xDC00 && *position < end && text[*position] >= 0xDC00 &&
        text[*position] < 0xE000)
        return 0x10000 + ((unit - 0xD800) << 10) + (text[(*position)++] - 0xDC00);
    return unit >= 0xD800 && unit < 0xE000 ? -1 : unit;
}

}  // namespace coreplayer
