#pragma once
// `SfntFont` is one opened face of an sfnt file: the table streams it keeps, its
// character map and kerning readers, its metric tables and the face-wide metrics and
// baselines computed once at open. A font is built completely by `openFont` or not at
// all (the status keeps the first error); afterwards it is read-only apart from its
// client data and its streams' cached data pointers.
//
// Metrics are signed font units. Defaults given as n/2048 em are round(unitsPerEm × n /
// 2048), computed in 11-bit fixed point.

#include <cstdint>

#include "text/layout/fonts/CharacterMap.h"
#include "text/layout/fonts/FontSource.h"
#include "text/layout/fonts/KernTable.h"

namespace coreplayer {

struct LayoutGlyphClasses;
struct LayoutLookupDigests;
struct LayoutLookupPlan;

// hmtx or vmtx with the number of long records from hhea or vhea.
struct MetricsTable {
    FontAllocator* allocator = nullptr;
    FontStream* stream = nullptr;
    uint32_t longMetrics = 0;
    uint32_t lastAdvance = 0;
};

struct LocaTable {
    FontAllocator* allocator = nullptr;
    FontStream* loca = nullptr;
    FontStream* glyf = nullptr;
};

struct FontRequest {
    uint32_t reserved[3] = {};
    uint32_t boldRequested = 0;
    uint32_t italicRequested = 0;
};

// The table streams a font keeps, in their order.
enum class FontTableSlot : uint32_t {
    Cmap,
    Hmtx,
    Vmtx,
    Gsub,
    Gpos,
    Gdef,
    Vorg,
    Kern,
    Name,
    Cff,
    Loca,
    Glyf,
    Hdmx,
    Cvt,
    Prep,
    Fpgm,
    Maxp,
    Count
};

struct SfntFont {
    FontAllocator* allocator = nullptr;
    FontSource* source = nullptr;
    uint32_t faceIndex = 0;
    uint32_t syntheticBold = 0;
    uint32_t syntheticItalic = 0;
    void* clientData = nullptr;
    void (*clientDataRelease)(void* data, void* argument) = nullptr;
    CmapTable* cmap = nullptr;
    CmapSubtable* unicodeSubtable = nullptr;
    CmapVariationSubtable* variationSubtable = nullptr;
    uint16_t asciiGlyphs[96] = {};
    uint32_t symbolFont = 0;
    MetricsTable* horizontalMetrics = nullptr;
    MetricsTable* verticalMetrics = nullptr;
    KernTable* kern = nullptr;
    LocaTable* loca = nullptr;
    FontStream* streams[static_cast<uint32_t>(FontTableSlot::Count)] = {};
    uint32_t headFlags = 0;
    uint32_t unitsPerEm = 0;
    int32_t fontBox[4] = {};
    uint32_t macStyle = 0;
    uint32_t indexToLocFormat = 0;
    int32_t ascender = 0, descender = 0, lineGap = 0;
    int32_t subscript[4] = {};
    int32_t superscript[4] = {};
    int32_t underlinePosition = 0, underlineThickness = 0;
    int32_t strikeoutPosition = 0, strikeoutSize = 0;
    int32_t xHeight = 0, capHeight = 0;
    uint32_t highContrast = 0;
    int32_t hheaDescender = 0;
    int32_t weightClass = -1;
    int32_t fsType = 0;
    int32_t builtByFontTool = -1;
    int32_t baselines[2][6] = {};
    // The lookup digests of GSUB and GPOS, the last lookup list of each and the GDEF
    // glyph classes (`OpenTypeLayout.h`).
    LayoutLookupDigests* lookupDigests[2] = {};
    LayoutLookupPlan* lookupPlans[2] = {};
    LayoutGlyphClasses* glyphClasses = nullptr;

    FontStream* stream(FontTableSlot slot) const { return streams[static_cast<uint32_t>(slot)]; }
};

SfntFont* openFont(FontAllocator* allocator, FontStatus* status, FontSource* source, uint32_t faceIndex,
                   const FontRequest* request);
inline SfntFont* openFontDefault(FontAllocator* allocator, FontStatus* status, FontSource* source,
                                 uint32_t faceIndex) {
    return openFont(allocator, status, source, faceIndex, nullptr);
}
void closeFont(SfntFont* font, void* releaseArgument);
void purgeFont(SfntFont* font);
void setFontClientData(SfntFont* font, void* data, void (*release)(void* data, void* argument));
inline void* fontClientData(const SfntFont* font) {
    return font->clientData;
}

uint32_t glyphForChar(FontStatus* status, const SfntFont* font, uint32_t code);
uint32_t symbolRemap(FontStatus* status, const SfntFont* font, uint32_t code);
uint32_t glyphForVariation(FontStatus* status, const SfntFont* font, uint32_t code, uint32_t selector);

int32_t horizontalAdvance(FontStatus* status, const SfntFont* font, uint32_t glyph);
int32_t leftSideBearing(FontStatus* status, const SfntFont* font, uint32_t glyph);
int32_t verticalAdvance(FontStatus* status, const SfntFont* font, uint32_t glyph);
int32_t topSideBearing(FontStatus* status, const SfntFont* font, uint32_t glyph);
int32_t verticalOrigin(FontStatus* status, const SfntFont* font, uint32_t glyph);
int32_t deviceAdvance(FontStatus* status, const SfntFont* font, uint32_t glyph, uint32_t pixelsPerEm);

struct KernValue {
    int32_t horizontal = 0;
    int32_t vertical = 0;
};
KernValue kernPair(FontStatus* status, const SfntFont* font, uint32_t left, uint32_t right);

int32_t baseline(FontStatus* status, const SfntFont* font, uint32_t index, bool vertical);

inline uint32_t unitsPerEm(const SfntFont* font) {
    return font ? font->unitsPerEm : 0;
}
inline uint32_t indexToLocFormat(const SfntFont* font) {
    return font->indexToLocFormat;
}
inline bool forcesIntegerPpem(const SfntFont* font) {
    return (font->headFlags & 8) != 0;
}
inline int32_t hheaDescender(const SfntFont* font) {
    return font->hheaDescender;
}
inline int32_t weightClass(const SfntFont* font) {
    return font->weightClass;
}
inline bool isSymbolFont(const SfntFont* font) {
    return font->symbolFont != 0;
}
inline bool hasKern(const SfntFont* font) {
    return font->kern != nullptr;
}
inline bool hasVerticalMetrics(const SfntFont* font) {
    return font->verticalMetrics != nullptr;
}
inline bool hasCff(const SfntFont* font) {
    return font->stream(FontTableSlot::Cff) != nullptr;
}
inline bool hasGsub(const SfntFont* font) {
    return font->stream(FontTableSlot::Gsub) != nullptr;
}
inline bool hasGpos(const SfntFont* font) {
    return font->stream(FontTableSlot::Gpos) != nullptr;
}
inline int32_t syntheticBoldOffset(const SfntFont* font) {
    return font->syntheticBold ? static_cast<int32_t>(font->unitsPerEm * 3 / 100) : 0;
}
inline int32_t syntheticBoldStroke(const SfntFont* font) {
    return font->syntheticBold ? static_cast<int32_t>(font->unitsPerEm * (font->highContrast ? 1 : 2) / 100)
                               : 0;
}
struct FaceMetrics {
    int32_t ascender, descender, lineGap;
};
inline FaceMetrics faceMetrics(const SfntFont* font) {
    return {font->ascender, font->descender, font->lineGap};
}
// The font's table stream of `slot`, or null (the font keeps ownership).
inline FontStream* fontTableStream(const SfntFont* font, FontTableSlot slot) {
    return font ? font->stream(slot) : nullptr;
}

// Table readers, also used by the glyph engines.
MetricsTable* metricsOpen(FontAllocator* allocator, FontStatus* status, FontStream* stream,
                          uint32_t longMetrics);
void metricsClose(MetricsTable* table);
uint32_t metricsAdvance(FontStatus* status, const MetricsTable* table, uint32_t glyph);
int32_t metricsSideBearing(FontStatus* status, const MetricsTable* table, uint32_t glyph);

LocaTable* locaOpen(FontAllocator* allocator, FontStatus* status, FontStream* loca, FontStream* glyf);
struct GlyphRange {
    uint32_t offset = 0;
    uint32_t length = 0;
};
GlyphRange locaGlyphRange(FontStatus* status, const LocaTable* loca, bool longOffsets, uint32_t glyph);
struct GlyphBox {
    int32_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};
GlyphBox locaGlyphBox(FontStatus* status, const LocaTable* loca, bool longOffsets, uint32_t glyph);

int32_t vorgLookup(FontStream* vorg, FontStatus* status, uint32_t glyph);
// The BASE value of `baselineTag` for `script` on one axis; 1 when found. Offsets of 0
// on the way mean "not found" without an error.
int baseCoordinate(FontAllocator* allocator, FontStatus* status, FontStream* base, uint32_t script,
                   uint32_t baselineTag, bool vertical, int32_t* value);
int32_t hdmxLookup(FontStream* hdmx, uint32_t glyph, uint32_t pixelsPerEm);

}  // namespace coreplayer
