// Bytes from outside as a font file (a single face or a collection) through the font
// library: the container and up to four faces, the character map over a spread of codes
// with variation sequences, kerning and metrics, and the outline of every glyph (up to
// kMaxGlyphs) at two transforms. Any read outside the bytes stops the run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "text/layout/fonts/FontInstance.h"

namespace {

using namespace coreplayer;

constexpr uint32_t kMaxGlyphs = 512;

void exerciseFace(SfntFont* font) {
    FontStatus status = 0;
    uint32_t glyphs[64];
    for (uint32_t i = 0; i < 64; ++i) {
        uint32_t code = i < 32 ? 0x20 + i * 5 : (i - 32) * 0x877 + 0x80;
        glyphs[i] = glyphForChar(&status, font, code);
        symbolRemap(&status, font, code);
        glyphForVariation(&status, font, code, 0xFE0F);
        horizontalAdvance(&status, font, glyphs[i]);
        leftSideBearing(&status, font, glyphs[i]);
        verticalOrigin(&status, font, glyphs[i]);
        deviceAdvance(&status, font, glyphs[i], 12);
        status = 0;
    }
    for (uint32_t i = 0; i + 1 < 64; ++i) kernPair(&status, font, glyphs[i], glyphs[i + 1]);
    status = 0;
    FontInstance* instance =
        FontInstance::create(processFontAllocator(), &status, font, processFontAllocator(), 2, 1);
    if (!instance) return;
    instance->setOutlineFormat(&status, 1);
    uint32_t count = instance->glyphCount() < kMaxGlyphs ? instance->glyphCount() : kMaxGlyphs;
    GlyphRequest upright{1024 << 16, 0, 0, -(1024 << 16), 0, 0};
    GlyphRequest turned{9 << 16, 5 << 16, -(3 << 16), 11 << 16, 0x8000, 0x4000};
    Outline outline;
    for (uint32_t glyph = 0; glyph < count; ++glyph) {
        for (const GlyphRequest& request : {upright, turned}) {
            status = 0;
            instance->getOutline(&status, glyph, request, outline);
        }
    }
    std::free(outline.buffer);
    FontInstance::destroy(instance);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FontStatus status = 0;
    uint32_t faces = 0;
    SfntContainer* container = sfntCreateContainer(processFontAllocator(), &status, data, size, 0, &faces);
    if (!container) return 0;
    for (uint32_t face = 0; face < faces && face < 4; ++face) {
        status = 0;
        SfntFont* font = openFontDefault(processFontAllocator(), &status, &container->source, face);
        if (!font) continue;
        exerciseFace(font);
        purgeFont(font);
        closeFont(font, nullptr);
    }
    sfntDestroyContainer(container);
    return 0;
}
