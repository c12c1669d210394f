// Bytes from outside as a font file (a single face or a collection) through the font
// library: the container and up to four faces, the character map over a spread of codes
// with variation sequences, kerning, metrics and family names, the outline of every glyph (up to
// kMaxGlyphs) at two transforms and the coverage of the first glyphs in every render kind (hinted, darkened
// and with each LCD filter by turns). Any read outside
// the bytes stops the run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "text/layout/fonts/FontInstance.h"
#include "text/layout/fonts/SfntNameTable.h"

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
    enumerateFamilyNames(
        &status, font, [](const uint16_t*, uint32_t, bool, bool, uint32_t, void*) { return 1; }, nullptr);
    isBuiltByFontTool(font);
    for (uint32_t index = 0; index < 6; ++index) baseline(&status, font, index, index & 1);
    status = 0;
    FontInstance* instance =
        FontInstance::create(processFontAllocator(), &status, font, processFontAllocator(), 2, 1);
    if (!instance) return;
    instance->setOutlineFormat(&status, 1);
    uint32_t count = instance->glyphCount() < kMaxGlyphs ? instance->glyphCount() : kMaxGlyphs;
    GlyphRequest upright{1024 << 16, 0, 0, -(1024 << 16), 0, 0};
    GlyphRequest turned{9 << 16, 5 << 16, -(3 << 16), 11 << 16, 0x8000, 0x4000};
    Outline outline;
    GlyphBitmap bitmap;
    for (uint32_t glyph = 0; glyph < count; ++glyph) {
        for (const GlyphRequest& request : {upright, turned}) {
            status = 0;
            instance->getOutline(&status, glyph, request, outline);
        }
        // Coverage at a small size in each render kind, for the glyphs a page would show.
        if (glyph < 64) {
            int32_t size = static_cast<int32_t>(12 + glyph % 20) << 16;
            GlyphRequest small{size, 0, glyph % 3 ? 0 : 2 << 16, -size, 0x2000, 0x1000};
            instance->setRenderKind(&status, glyph % 3);
            instance->setRenderFlags(&status, glyph & 11);
            status = 0;
            instance->renderGlyph(&status, glyph, small, bitmap);
        }
    }
    std::free(outline.buffer);
    std::free(bitmap.buffer);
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
