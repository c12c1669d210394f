// Bytes from outside as a font file (a single face or a collection) through the font
// library: the container and up to four faces, the character map over a spread of codes
// with variation sequences, kerning, metrics and family names, the outline of every
// glyph (up to kMaxGlyphs) at three sizes, one of them turned, and the coverage of the
// first glyphs in every render kind (hinted, darkened and with each LCD filter by
// turns). Any read outside the bytes stops the run. The GSUB and GPOS lookups of common
// features run over the mapped glyphs, and GDEF ligature carets are read for them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "text/layout/fonts/FontInstance.h"
#include "text/layout/fonts/OpenTypeLayout.h"
#include "text/layout/fonts/SfntNameTable.h"

namespace {

using namespace coreplayer;

constexpr uint32_t kMaxGlyphs = 512;

// A glyph run of fixed capacity; growth past it is refused as memory the run lacks.
class FuzzGlyphRun : public LayoutGlyphRun {
public:
    static constexpr int32_t kCapacity = 1024;
    struct Item {
        uint32_t glyph = 0, component = 0, count = 1;
        GlyphPosition position;
    };
    Item items[kCapacity];
    int32_t size = 0;
    FontStatus cell = 0;
    FontStatus* status() override { return &cell; }
    FontAllocator* allocator() override { return processFontAllocator(); }
    int32_t length() override { return size; }
    uint32_t glyph(int32_t i) override { return items[i].glyph; }
    void setGlyph(int32_t i, uint32_t g) override { items[i].glyph = g; }
    void replaceWithGlyphs(int32_t i, const uint32_t* glyphs, int32_t n) override {
        if (n > kCapacity - size + 1) {
            setFirstError(&cell, fontErrorCode(1, 0x14, kFontNoMemory));
            return;
        }
        Item model = items[i];
        for (int32_t k = size - 1; k > i; --k) items[k + n - 1] = items[k];
        for (int32_t k = 0; k < n; ++k) items[i + k] = model, items[i + k].glyph = glyphs[k];
        size += n - 1;
    }
    void ligateRange(int32_t start, int32_t end, uint32_t g) override {
        items[start].glyph = g;
        for (int32_t k = end; k < size; ++k) items[start + 1 + k - end] = items[k];
        size -= end - start - 1;
    }
    void ligateSet(const int32_t* indices, int32_t n, uint32_t g) override {
        items[indices[0]].glyph = g;
        for (int32_t k = n - 1; k > 0; --k) {
            for (int32_t j = indices[k]; j + 1 < size; ++j) items[j] = items[j + 1];
            --size;
        }
    }
    uint32_t componentIndex(int32_t i) override { return items[i].component; }
    uint32_t componentCount(int32_t i) override { return items[i].count; }
    void setComponentIndex(int32_t i, uint32_t v) override { items[i].component = v; }
    void setComponentCount(int32_t i, uint32_t v) override { items[i].count = v; }
    uint32_t bidiLevel(int32_t i) override { return i & 1; }
    GlyphPosition position(int32_t i) override { return items[i].position; }
    void setPosition(int32_t i, const GlyphPosition& p) override { items[i].position = p; }
    bool noMark(int32_t) override { return false; }
    void clearAttachmentPending(int32_t) override {}
    void markAttached(int32_t) override {}
    bool aborted() override { return false; }
};

void exerciseLayout(SfntFont* font, const uint32_t* glyphs, int32_t count) {
    static const uint32_t kSubstitutions[] = {fontTag('c', 'c', 'm', 'p'), fontTag('l', 'i', 'g', 'a'),
                                              fontTag('c', 'a', 'l', 't'), fontTag('v', 'e', 'r', 't')};
    static const uint32_t kPositionings[] = {fontTag('k', 'e', 'r', 'n'), fontTag('m', 'a', 'r', 'k'),
                                             fontTag('m', 'k', 'm', 'k'), fontTag('c', 'u', 'r', 's')};
    static FuzzGlyphRun run;
    for (uint32_t script : {fontTag('l', 'a', 't', 'n'), fontTag('D', 'F', 'L', 'T')}) {
        run.size = count;
        run.cell = 0;
        for (int32_t i = 0; i < count; ++i) run.items[i] = {glyphs[i], 0, 1, {}};
        int32_t end = layoutApply(font, kTableGsub, script, fontTag('d', 'f', 'l', 't'), kSubstitutions, 4,
                                  &run, 0, count, 0, count, nullptr, nullptr);
        run.cell = 0;
        layoutApply(font, kTableGpos, script, fontTag('d', 'f', 'l', 't'), kPositionings, 4, &run, 0,
                    run.size, 0, end < run.size ? end : run.size, nullptr, nullptr);
    }
    FontStatus status = 0;
    int32_t carets[8];
    for (int32_t i = 0; i < count; ++i) ligatureCarets(&status, font, glyphs[i], carets, 8), status = 0;
}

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
    exerciseLayout(font, glyphs, 64);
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
    GlyphRequest text{16 << 16, 0, 0, -(16 << 16), 0x4000, 0};
    GlyphRequest turned{9 << 16, 5 << 16, -(3 << 16), 11 << 16, 0x8000, 0x4000};
    Outline outline;
    GlyphBitmap bitmap;
    for (uint32_t glyph = 0; glyph < count; ++glyph) {
        for (const GlyphRequest& request : {upright, text, turned}) {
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
