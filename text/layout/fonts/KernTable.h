#pragma once
// The kerning table (kern) in both of its layouts: the older one (version u16 0) and the
// newer one (version u32 0x00010000). Only horizontal subtables of formats 0 (sorted
// pairs) and 2 (class arrays) are used; the others stay disabled and are never
// searched. A table with no usable subtable is not kept.

#include <cstdint>

#include "text/layout/fonts/FontStream.h"

namespace coreplayer {

struct KernSubtable {
    uint32_t format = 0;
    uint32_t headerOffset = 0;
    uint32_t dataOffset = 0;  // 0 = disabled
    int32_t lastPair = -1;    // format 0: nPairs − 1
};

struct KernTable {
    FontAllocator* allocator = nullptr;
    FontStream* stream = nullptr;
    uint32_t subtableCount = 0;
    KernSubtable* subtables = nullptr;
};

// Null without an error when no subtable is usable.
KernTable* kernOpen(FontAllocator* allocator, FontStatus* status, FontStream* kernStream);
void kernClose(KernTable* kern);
// The summed horizontal kerning of all enabled subtables, in font units.
int32_t kernLookup(FontStatus* status, const KernTable* kern, uint32_t left, uint32_t right);

}  // namespace coreplayer
