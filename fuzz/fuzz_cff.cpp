// Bytes from outside as a bare CFF table (plain or CID-keyed) through the font library's
// CFF parser and charstring interpreter: the table is opened, and the charstring of
// every glyph (up to kMaxGlyphs) runs with its FD selected into a path that discards it.
// Any read outside the bytes stops the run.
#include <cstddef>
#include <cstdint>

#include "text/layout/fonts/CffCharstring.h"

namespace {

using namespace coreplayer;

constexpr uint32_t kMaxGlyphs = 512;

void ignoreMove(CharstringPath*, int32_t, int32_t) {}
void ignoreCurve(CharstringPath*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void ignoreClose(CharstringPath*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FontStatus status = 0;
    FontStream* stream = fontCreateMemoryStream(processFontAllocator(), &status, data, int64_t(size));
    if (!stream) return 0;
    CffFont* font = cffOpen(processFontAllocator(), &status, CffCursor{stream, &status, 0});
    if (font) {
        CharstringPath path{ignoreMove, ignoreMove, ignoreCurve, ignoreClose};
        uint32_t count = cffGlyphCount(font) < kMaxGlyphs ? cffGlyphCount(font) : kMaxGlyphs;
        for (uint32_t glyph = 0; glyph < count; ++glyph) {
            status = 0;
            cffSelectFdForGlyph(font, glyph);
            CharstringReader reader;
            if (status || cffCharstringReader(font, glyph, reader)) continue;
            HintMask mask;
            int32_t width = 0;
            interpretCharstring(font, reader, &path, &mask, &width);
        }
        cffClose(font);
    }
    fontReleaseStream(stream);
    return 0;
}
