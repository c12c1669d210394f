#pragma once
// Support for the text layout library's tests: a memory record that counts live blocks
// and can refuse the Nth request from now on (allocations and resizes counted together),
// a UTF-16 reader that reports unpaired surrogates, glyph buffers made from text and
// the per-element and per-position values of a buffer as lists.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "text/layout/GlyphBuffer.h"
#include "text/layout/TextEngineError.h"

namespace coreplayer {

struct CountingAllocator : FontAllocator {
    int live = 0;
    int requests = 0;
    int failAt = -1;

    CountingAllocator() : FontAllocator{&allocateBlock, &resizeBlock, &releaseBlock, &optionValue} {}
    void failRequest(int fromNow) { failAt = requests + fromNow; }
    bool refuses(FontAllocator* self) {
        auto* me = static_cast<CountingAllocator*>(self);
        return me->requests++ == me->failAt;
    }
    static void* allocateBlock(FontAllocator* self, size_t size) {
        auto* me = static_cast<CountingAllocator*>(self);
        if (me->refuses(self)) return nullptr;
        ++me->live;
        return std::malloc(size ? size : 1);
    }
    static void* resizeBlock(FontAllocator* self, void* block, size_t size, const void*) {
        auto* me = static_cast<CountingAllocator*>(self);
        if (me->refuses(self)) return nullptr;
        if (!block) ++me->live;
        return std::realloc(block, size);
    }
    static void releaseBlock(FontAllocator* self, void* block) {
        if (!block) return;
        --static_cast<CountingAllocator*>(self)->live;
        std::free(block);
    }
    static uint32_t optionValue(FontAllocator*, uint32_t) { return 1; }
};

inline int32_t readUtf16(const char16_t* text, int32_t* position, int32_t end) {
    char16_t unit = text[(*position)++];
    if (unit >= 0xD800 && unit < 0xDC00 && *position < end && text[*position] >= 0xDC00 &&
        text[*position] < 0xE000)
        return 0x10000 + ((unit - 0xD800) << 10) + (text[(*position)++] - 0xDC00);
    return unit >= 0xD800 && unit < 0xE000 ? -1 : unit;
}

// A new buffer holding `text`, one element per code point.
inline GlyphBuffer* textGlyphBuffer(FontAllocator* allocator, TextEngineError* error,
                                    const std::u16string& text, uint32_t paragraphLevel = 0) {
    GlyphBuffer* buffer = createGlyphBuffer(allocator, error, paragraphLevel);
    if (buffer) appendText(buffer, text.data(), 0, int32_t(text.size()), readUtf16, 0);
    return buffer;
}

// value(record) of every element.
template <typename Value>
std::vector<uint32_t> elementValues(const GlyphBuffer* buffer, Value value) {
    std::vector<uint32_t> out;
    for (int32_t i = 0; i < buffer->count; ++i) out.push_back(value(buffer->records[i]));
    return out;
}
// value(entry) of every map entry, the end entry included.
template <typename Value>
std::vector<uint32_t> positionValues(const GlyphBuffer* buffer, Value value) {
    std::vector<uint32_t> out;
    for (int32_t i = 0; i <= buffer->count; ++i) out.push_back(value(buffer->map[i]));
    return out;
}

}  // namespace coreplayer
