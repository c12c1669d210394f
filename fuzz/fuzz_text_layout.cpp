// Arbitrary UTF-16 text through the text layout library's analysis and break
// preparation. The first bytes pick the paragraph level, the justifier and its locale,
// the groups and rotations of the block and a memory request to refuse; the rest is
// the text as little-endian 16-bit units (unpaired surrogates included). Afterwards
// every position must have a break value, the end a mandatory one, the ends of the text
// atom boundaries, and destroying the buffer and the justifier must return every block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "text/layout/BreakPreparation.h"
#include "text/layout/GlyphBuffer.h"
#include "text/layout/LineJustifier.h"
#include "text/layout/TextAnalysis.h"

namespace {

using namespace coreplayer;

struct FuzzLayoutMemory : FontAllocator {
    long live = 0;
    long requests = 0;
    long refuseAt = -1;
    FuzzLayoutMemory() : FontAllocator{&allocateBlock, &resizeBlock, &releaseBlock, &optionValue} {}
    static bool refuses(FontAllocator* self) {
        auto* me = static_cast<FuzzLayoutMemory*>(self);
        return me->requests++ == me->refuseAt;
    }
    static void* allocateBlock(FontAllocator* self, size_t size) {
        if (refuses(self)) return nullptr;
        ++static_cast<FuzzLayoutMemory*>(self)->live;
        return std::malloc(size ? size : 1);
    }
    static void* resizeBlock(FontAllocator* self, void* block, size_t size, const void*) {
        if (refuses(self)) return nullptr;
        if (!block) ++static_cast<FuzzLayoutMemory*>(self)->live;
        return std::realloc(block, size ? size : 1);
    }
    static void releaseBlock(FontAllocator* self, void* block) {
        if (!block) return;
        --static_cast<FuzzLayoutMemory*>(self)->live;
        std::free(block);
    }
    static uint32_t optionValue(FontAllocator*, uint32_t) { return 1; }
};

int32_t readUnits(const char16_t* text, int32_t* position, int32_t end) {
    char16_t unit = text[(*position)++];
    if (unit >= 0xD800 && unit < 0xDC00 && *position < end && text[*position] >= 0xDC00 &&
        text[*position] < 0xE000)
        return 0x10000 + ((unit - 0xD800) << 10) + (text[(*position)++] - 0xDC00);
    return unit >= 0xD800 && unit < 0xE000 ? -1 : unit;
}

void check(bool condition) {
    if (!condition) std::abort();
}

void checkBuffer(const GlyphBuffer* buffer, bool prepared) {
    if (buffer->count == 0) return;
    check(buffer->map[0].word & kMapAtomBoundary);
    check(buffer->map[buffer->count].word & kMapAtomBoundary);
    for (int32_t i = 0; i < buffer->count; ++i) {
        check(buffer->records[i].bidiLevel() <= 126);
        if (prepared) check(mapBreakValue(buffer->map[i]) != kBreakUndecided);
        if (GlyphBuffer* nested = groupBuffer(buffer, i)) checkBuffer(nested, false);
    }
    if (prepared) check(mapBreakValue(buffer->map[buffer->count]) == kBreakMandatory);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    uint8_t switches = data[0], groups = data[1], rotations = data[2], refuse = data[3];
    std::u16string text;
    for (size_t i = 4; i + 1 < size; i += 2) text += char16_t(data[i] | data[i + 1] << 8);

    FuzzLayoutMemory memory;
    if (refuse) memory.refuseAt = refuse - 1;
    TextEngineError error = 0;
    static const char* const kLocales[] = {"en", "fr", "th", "ja"};
    const char* locale = kLocales[switches >> 2 & 3];
    LineJustifier* justifier = switches & 0x10 ? createEastAsianJustifier(&memory, &error, locale)
                                               : createSpaceJustifier(&memory, &error, locale);
    uint32_t levels[] = {0, 1, kAutomaticParagraphLevel, kAutomaticParagraphLevel};
    GlyphBuffer* buffer = createGlyphBuffer(&memory, &error, levels[switches & 3]);
    if (buffer) {
        appendText(buffer, text.data(), 0, int32_t(text.size()), readUnits, 0);
        for (int32_t i = 0; i < buffer->count; ++i)
            if (rotations >> (i % 8) & 1) buffer->records[i].setRotation(uint32_t(i) & 3);
        // Up to two groups, nested when the second lies inside the first.
        if (groups && buffer->count > 2) {
            int32_t start = groups % buffer->count, end = start + 1 + (groups >> 4) % (buffer->count - start);
            makeGroup(buffer, start, end);
            if (GlyphBuffer* nested = groupBuffer(buffer, start); nested && nested->count > 1 && (groups & 8))
                makeGroup(nested, 0, nested->count / 2 + 1);
        }
        bool clean = buffer->error == 0;
        analyzeText(buffer, 0, buffer->count);
        if (justifier) prepareBreaks(buffer, 0, buffer->count, justifier);
        if (clean && justifier && buffer->error == 0) checkBuffer(buffer, true);
        destroyGlyphBuffer(buffer);
    }
    destroyJustifier(justifier);
    check(memory.live == 0);
    return 0;
}
