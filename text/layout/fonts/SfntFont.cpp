/*
 * Opens one face of a font source and answers queries about it: glyphs for characters, advances,
 * bearings, vertical origins, kerning and baselines. `openFont` copies the values of the header
 * tables into the font and releases their streams, while the tables needed by later lookups stay
 * open in `streams`. Errors collect in the shared status: the steps after a failure do little or
 * nothing, and one check at the end closes the half-built font. The metric and loca tables borrow
 * their streams from the slots. The font also borrows its source, which `closeFont` leaves alone,
 * so the source must outlive it.
 */
#include "text/layout/fonts/SfntFont.h"

#include "text/layout/fonts/FixedPoint.h"
#include "text/layout/fonts/OpenTypeLayout.h"

namespace coreplayer {

namespace {

constexpr uint32_t kOpenNoSource = fontErrorCode(0x1DA, kModuleFont, kFontBadArgument);
constexpr uint32_t kOpenNoMemory = fontErrorCode(0x1BA, kModuleFont, kFontNoMemory);
constexpr uint32_t kNoHead = fontErrorCode(0x104, kModuleFont, kFontMalformed);
constexpr uint32_t kNoUsableCmap = fontErrorCode(0xCC, kModuleFont, kFontMalformed);
constexpr uint32_t kBaselineIndex = fontErrorCode(0x5AC, kModuleFont, kFontBadArgument);
constexpr uint32_t kHeadVersion = fontErrorCode(0x2B, kModuleHead, kFontMalformed);
constexpr uint32_t kHheaMissing = fontErrorCode(0x1A, kModuleHhea, kFontBadArgument);
constexpr uint32_t kHheaVersion = fontErrorCode(0x21, kModuleHhea, kFontMalformed);
constexpr uint32_t kMetricsNoMemory = fontErrorCode(0x2C, kModuleMetrics, kFontNoMemory);
constexpr uint32_t kLocaMissingArgument = fontErrorCode(0x26, kModuleLoca, kFontBadArgument);
constexpr uint32_t kLocaNoMemory = fontErrorCode(0x2D, kModuleLoca, kFontNoMemory);
constexpr uint32_t kLocaBoxWithoutTable = fontErrorCode(0x6A, kModuleLoca, kFontBadArgument);
constexpr uint32_t kVorgNoStream = fontErrorCode(0x25, kModuleVorg, kFontBadArgument);
constexpr uint32_t kVorgVersion = fontErrorCode(0x2E, kModuleVorg, kFontMalformed);
constexpr uint32_t kBaseNoStream = fontErrorCode(0x1A, kModuleBase, kFontBadArgument);
constexpr uint32_t kBaseVersion = fontErrorCode(0x21, kModuleBase, kFontMalformed);
constexpr uint32_t kBaseCoordOffset = fontErrorCode(0x81, kModuleBase, kFontMalformed);
constexpr uint32_t kBaseCoordFormat = fontErrorCode(0x4F, kModuleBase, kFontMalformed);

// round(unitsPerEm × n / 2048) through 11-bit fixed point.
int32_t emFraction(uint32_t unitsPerEm, int32_t n) {
    int32_t scaled = mul2048(static_cast<int32_t>(unitsPerEm << 11), n);
    // For 1000 units and n = 1481 the scaled value is 1481000, and adding 1024 before the shift
    // gives 723. The shift rounds down, so negative values also go to the nearest unit: n = -558
    // gives -272.
    return static_cast<int32_t>((int64_t{scaled} + 1024) >> 11);
}

FontStream* openStream(SfntFont* font, FontStatus* status, uint32_t tag) {
    return font->source->openTableStream(font->allocator, status, font->source, font->faceIndex, tag);
}

// A stream put in a slot belongs to the font until `closeFont`; one taken straight from
// `openStream` has to be released by `openFont`.
void keepStream(SfntFont* font, FontStatus* status, FontTableSlot slot, uint32_t tag) {
    font->streams[static_cast<uint32_t>(slot)] = openStream(font, status, tag);
}

// numberOfHMetrics of hhea or vhea; 0 when the table is refused.
uint32_t hheaNumberOfMetrics(FontStatus* status, FontStream* hhea) {
    if (failed(status)) return 0;
    if (!hhea) {
        setFirstError(status, kHheaMissing);
        return 0;
    }
    StreamReader in{hhea, status};
    // This compares the major half of the version alone, so a vhea of version 1.1 passes as well
    // as 1.0.
    if (in.u16(0) != 1) {
        setFirstError(status, kHheaVersion);
        return 0;
    }
    return in.u16(34);
}

// The metric table of hhea/hmtx or vhea/vmtx, when the header is present.
void openMetrics(SfntFont* font, FontStatus* status, uint32_t headerTag, uint32_t metricsTag,
                 FontTableSlot slot, MetricsTable*& table, FontStream*& header) {
    header = openStream(font, status, headerTag);
    // Without a header neither the metrics stream nor the table is opened; for vhea this is what
    // makes `verticalAdvance` fall back to the em. The header goes back to the caller, which
    // releases it.
    if (!header) return;
    uint32_t count = hheaNumberOfMetrics(status, header);
    keepStream(font, status, slot, metricsTag);
    if (font->stream(slot)) table = metricsOpen(font->allocator, status, font->stream(slot), count);
}

void readHead(SfntFont* font, FontStatus* status, FontStream* head, const FontRequest* request) {
    if (failed(status)) return;
    // A face must have head, because the em size scales everything else; hhea, OS/2 and post may
    // be missing and have defaults.
    if (!head) {
        setFirstError(status, kNoHead);
        return;
    }
    StreamReader in{head, status};
    if (in.u16(0) != 1) {
        setFirstError(status, kHeadVersion);
        return;
    }
    font->headFlags = in.u16(16);
    font->unitsPerEm = in.u16(18);
    for (int i = 0; i < 4; ++i) font->fontBox[i] = in.s16(36 + 2 * i);
    font->macStyle = in.u16(44);
    font->indexToLocFormat = in.u16(50);
    if (request) {
        // Bits 0 and 1 of macStyle mark a face that is already bold or italic, so a style is
        // synthesized only where the face lacks it. A bold italic request on a face with macStyle
        // 1 sets just the italic flag.
        font->syntheticBold = request->boldRequested && !(font->macStyle & 1);
        font->syntheticItalic = request->italicRequested && !(font->macStyle & 2);
    }
}

// Line metrics: OS/2's typographic values when they are ordered, else hhea's, else the
// defaults; and the OS/2 and post values with their defaults.
void readFaceMetrics(SfntFont* font, FontStatus* status, FontStream* hhea, FontStream* os2,
                     FontStream* post) {
    if (failed(status)) return;
    // The em was set by `readHead`, which has to run before this; the defaults below are fractions
    // of it.
    uint32_t em = font->unitsPerEm;
    StreamReader h{hhea, status};
    int32_t hheaAscender = 0, hheaDesc = 0, hheaGap = 0;
    if (hhea) hheaAscender = h.s16(4), hheaDesc = h.s16(6), hheaGap = h.s16(8);
    // Kept apart from `descender`, which may come from OS/2 instead.
    font->hheaDescender = hhea ? hheaDesc : emFraction(em, -558);

    StreamReader o{os2, status};
    int32_t typoAscender = os2 ? o.s16(68) : 0, typoDescender = os2 ? o.s16(70) : 0;
    if (os2 && typoAscender > typoDescender) {
        font->ascender = typoAscender;
        font->descender = typoDescender;
        font->lineGap = o.s16(72);
        // A positive typographic descender is taken as a depth without its sign when hhea's is
        // negative: 800 and 200 beside an hhea descender of -200 end as 800 and -200.
        if (hhea && hheaDesc < 0 && typoDescender > 0) font->descender = -typoDescender;
    } else if (hhea) {
        font->ascender = hheaAscender, font->descender = hheaDesc, font->lineGap = hheaGap;
    } else {
        font->ascender = emFraction(em, 1481);
        font->descender = emFraction(em, -558);
        font->lineGap = emFraction(em, 410);
    }
    if (os2) {
        // Both arrays hold x size, y size, x offset and y offset, in that order; the defaults in
        // the other branch fill entries 0, 1 and 3.
        for (int i = 0; i < 4; ++i)
            font->subscript[i] = o.s16(10 + 2 * i), font->superscript[i] = o.s16(18 + 2 * i);
        font->strikeoutSize = o.s16(26);
        font->strikeoutPosition = o.s16(28);
        // Byte 36 is the contrast digit of the PANOSE classification, whose ten bytes start at 32.
        uint32_t contrast = o.u8(36);
        font->highContrast = contrast >= 5 && contrast <= 9;
        // The two heights exist from version 2 on, whose table is 96 bytes long. A shorter table
        // that claims that version gets the defaults below instead of a failed read.
        if (o.u16(0) >= 2 && os2->length(os2) >= 96) font->xHeight = o.s16(86), font->capHeight = o.s16(88);
        font->weightClass = static_cast<int32_t>(o.u16(4));
        font->fsType = o.s16(8);
    } else {
        int32_t xSize = emFraction(em, 1229), ySize = emFraction(em, 1331);
        font->subscript[0] = font->superscript[0] = xSize;
        font->subscript[1] = font->superscript[1] = ySize;
        font->subscript[3] = emFraction(em, 154);
        font->superscript[3] = emFraction(em, 717);
        font->strikeoutPosition = emFraction(em, 537);
        font->strikeoutSize = emFraction(em, 102);
        // Marks a face without OS/2, which has no weight class to report.
        font->weightClass = -1;
    }
    // A zero or negative height counts as missing too; at 1000 units per em the defaults are 438
    // and 651.
    if (font->xHeight <= 0) font->xHeight = emFraction(em, 897);
    if (font->capHeight <= 0) font->capHeight = emFraction(em, 1333);
    StreamReader p{post, status};
    font->underlinePosition = post ? p.s16(8) : emFraction(em, -153);
    font->underlineThickness = post ? p.s16(10) : emFraction(em, 102);
}

// The Unicode subtable in order of preference, the format 14 subtable and the ASCII
// cache. Any failure here fails the open.
void openCharacterMap(SfntFont* font, FontStatus* status) {
    if (failed(status)) return;
    keepStream(font, status, FontTableSlot::Cmap, fontTag('c', 'm', 'a', 'p'));
    font->cmap = cmapOpen(font->allocator, status, font->stream(FontTableSlot::Cmap));
    if (!font->cmap) {
        setFirstError(status, kNoUsableCmap);
        return;
    }
    // The pairs are platform and encoding. Those that reach beyond U+FFFF, (3, 10) and (0, 4),
    // come before the others, and the Windows symbol encoding comes last, so a face is treated as
    // a symbol font only when no other pair is present.
    static constexpr uint32_t kPreference[][2] = {{3, 10}, {0, 4}, {3, 1}, {0, 3},
                                                  {0, 2},  {0, 1}, {0, 0}, {3, 0}};
    for (const auto& pair : kPreference) {
        CmapMatch match = cmapFindSubtable(font->cmap, status, pair[0], pair[1]);
        if (match.index < 0) continue;
        // The first pair present decides: the loop ends even if this subtable does not open, and
        // the test after it then fails the open.
        font->unicodeSubtable = cmapOpenSubtable(font->cmap, status, match.index);
        font->symbolFont = pair[0] == 3 && pair[1] == 0;
        break;
    }
    if (!font->unicodeSubtable) {
        setFirstError(status, kNoUsableCmap);
        return;
    }
    // Platform 0, encoding 5 is the place of the variation sequences; a face without it still
    // opens.
    CmapMatch variations = cmapFindSubtable(font->cmap, status, 0, 5);
    if (variations.index >= 0)
        font->variationSubtable = cmapOpenVariationSubtable(font->cmap, status, variations.index);
    // This needs the subtable chosen above. The 96 entries cover U+0020 to U+007F, so 0x41 goes to
    // entry 33, and `glyphForChar` answers these codes without reading the cmap.
    for (uint32_t code = 0x20; code < 0x80; ++code)
        font->asciiGlyphs[code - 0x20] =
            static_cast<uint16_t>(cmapLookup(font->unicodeSubtable, status, code));
}

// Both baseline sets: roman from "romn" (else 0, or −descender vertically), the
// ideographic top from "idtp" or "ideo" + unitsPerEm, the bottom from "ideo", each
// falling back to roman + ascender and roman + descender.
void computeBaselines(SfntFont* font, FontStatus* status, FontStream* base) {
    constexpr uint32_t kDefault = fontTag('D', 'F', 'L', 'T');
    for (int vertical = 0; vertical < 2; ++vertical) {
        int32_t* values = font->baselines[vertical];
        int32_t roman = vertical ? -font->descender : 0, value = 0;
        auto lookup = [&](uint32_t tag) {
            // `value` means something only after a lookup that returned nonzero; without a BASE
            // stream every lookup fails and the fallbacks apply.
            return base && baseCoordinate(font->allocator, status, base, kDefault, tag, vertical, &value);
        };
        if (lookup(fontTag('r', 'o', 'm', 'n'))) roman = value;
        // Entries 0 to 2 are the ideographic top, centre and bottom; 3 to 5 are roman, ascender
        // and descender. With no BASE, ascender 800 and descender -200, the horizontal set is 800,
        // 300, -200, 0, 800, -200 and the vertical one 1000, 500, 0, 200, 1000, 0.
        values[3] = roman;
        values[4] = roman + font->ascender;
        values[5] = roman + font->descender;
        if (lookup(fontTag('i', 'd', 't', 'p')))
            values[0] = value;
        else if (lookup(fontTag('i', 'd', 'e', 'o')))
            values[0] = value + static_cast<int32_t>(font->unitsPerEm);
        else
            values[0] = values[4];
        // "ideo" is looked up again because `value` may hold the "idtp" coordinate, or the 0 of a
        // failed lookup.
        values[2] = lookup(fontTag('i', 'd', 'e', 'o')) ? value : values[5];
        values[1] = (values[0] + values[2]) / 2;
    }
}

void releaseCharacterMap(SfntFont* font) {
    cmapCloseSubtable(font->unicodeSubtable);
    cmapCloseVariationSubtable(font->variationSubtable);
    cmapClose(font->cmap);
    // The pointers must be cleared because a failed open comes here twice, first from `openFont`
    // and then through `closeFont`, which would otherwise close the same objects again.
    font->unicodeSubtable = nullptr;
    font->variationSubtable = nullptr;
    font->cmap = nullptr;
}

}  // namespace

SfntFont* openFont(FontAllocator* allocator, FontStatus* status, FontSource* source, uint32_t faceIndex,
                   const FontRequest* request) {
    if (failed(status)) return nullptr;
    if (!source || !source->openTableStream) {
        setFirstError(status, kOpenNoSource);
        return nullptr;
    }
    SfntFont* font = fontNew<SfntFont>(allocator);
    if (!font) {
        setFirstError(status, kOpenNoMemory);
        return nullptr;
    }
    // `openStream` reads these three fields, so they are set before the first table is opened.
    font->allocator = allocator;
    font->source = source;
    font->faceIndex = faceIndex;

    FontStream *hhea = nullptr, *vhea = nullptr;
    openMetrics(font, status, fontTag('h', 'h', 'e', 'a'), fontTag('h', 'm', 't', 'x'), FontTableSlot::Hmtx,
                font->horizontalMetrics, hhea);
    openMetrics(font, status, fontTag('v', 'h', 'e', 'a'), fontTag('v', 'm', 't', 'x'), FontTableSlot::Vmtx,
                font->verticalMetrics, vhea);
    FontStream* head = openStream(font, status, fontTag('h', 'e', 'a', 'd'));
    FontStream* os2 = openStream(font, status, fontTag('O', 'S', '/', '2'));
    FontStream* post = openStream(font, status, fontTag('p', 'o', 's', 't'));
    // The order matters: the em from head feeds the line metrics, and those feed the baselines
    // further down.
    readHead(font, status, head, request);
    readFaceMetrics(font, status, hhea, os2, post);
    openCharacterMap(font, status);
    if (failed(status)) releaseCharacterMap(font);

    keepStream(font, status, FontTableSlot::Kern, fontTag('k', 'e', 'r', 'n'));
    FontStream* kern = font->stream(FontTableSlot::Kern);
    // An empty kern table is passed over, and `kernPair` then gives 0 for the face.
    if (kern && kern->length(kern) != 0) font->kern = kernOpen(allocator, status, kern);
    keepStream(font, status, FontTableSlot::Gdef, fontTag('G', 'D', 'E', 'F'));
    FontStream* base = openStream(font, status, fontTag('B', 'A', 'S', 'E'));
    computeBaselines(font, status, base);
    // The coordinates are now in `baselines`, so the stream is not needed any longer.
    fontReleaseStream(base);

    keepStream(font, status, FontTableSlot::Loca, fontTag('l', 'o', 'c', 'a'));
    keepStream(font, status, FontTableSlot::Glyf, fontTag('g', 'l', 'y', 'f'));
    // TrueType outlines need both tables, and the hinting tables are opened along with them;
    // otherwise the face is tried as CFF. `font->loca` stays unset in that case, which
    // `verticalOrigin` tests.
    if (font->stream(FontTableSlot::Loca) && font->stream(FontTableSlot::Glyf)) {
        keepStream(font, status, FontTableSlot::Cvt, fontTag('c', 'v', 't', ' '));
        keepStream(font, status, FontTableSlot::Prep, fontTag('p', 'r', 'e', 'p'));
        keepStream(font, status, FontTableSlot::Fpgm, fontTag('f', 'p', 'g', 'm'));
        keepStream(font, status, FontTableSlot::Maxp, fontTag('m', 'a', 'x', 'p'));
        font->loca =
            locaOpen(allocator, status, font->stream(FontTableSlot::Loca), font->stream(FontTableSlot::Glyf));
    } else {
        keepStream(font, status, FontTableSlot::Cff, fontTag('C', 'F', 'F', ' '));
    }
    keepStream(font, status, FontTableSlot::Gsub, fontTag('G', 'S', 'U', 'B'));
    keepStream(font, status, FontTableSlot::Gpos, fontTag('G', 'P', 'O', 'S'));
    keepStream(font, status, FontTableSlot::Vorg, fontTag('V', 'O', 'R', 'G'));
    keepStream(font, status, FontTableSlot::Name, fontTag('n', 'a', 'm', 'e'));
    keepStream(font, status, FontTableSlot::Hdmx, fontTag('h', 'd', 'm', 'x'));
    font->builtByFontTool = -1;
    // These streams served only to fill fields, and they are released before the status check so
    // that both a good and a failed open give them back.
    for (FontStream* transient : {head, os2, post, hhea, vhea}) fontReleaseStream(transient);
    if (failed(status)) {
        closeFont(font, nullptr);
        return nullptr;
    }
    return font;
}

void closeFont(SfntFont* font, void* releaseArgument) {
    if (!font) return;
    // The client's callback runs first, while the font and its tables are still whole.
    if (font->clientDataRelease) font->clientDataRelease(font->clientData, releaseArgument);
    if (font->loca) fontDelete(font->allocator, font->loca);
    releaseCharacterMap(font);
    metricsClose(font->horizontalMetrics);
    metricsClose(font->verticalMetrics);
    kernClose(font->kern);
    releaseLookupDigests(font);
    // The streams go after the objects that borrow them: loca, the character map, the metric
    // tables and kern.
    for (FontStream* stream : font->streams) fontReleaseStream(stream);
    fontDelete(font->allocator, font);
}

// A stream with a locked window (the character map's subtable keeps one open for the
// face's life) still reads the bytes it mapped: it keeps its data, and the source keeps
// its tables while any such window is open.
void purgeFont(SfntFont* font) {
    if (!font) return;
    releaseLookupDigests(font);
    bool windowsOpen = false;
    for (FontStream* stream : font->streams) {
        if (!stream) continue;
        if (stream->lockedWindows) {
            windowsOpen = true;
        } else if (stream->purge) {
            stream->purge(stream);
        }
    }
    // One locked stream is enough to hold back the source's purge, though the unlocked streams
    // have been purged by then.
    if (!windowsOpen && font->source->purge) font->source->purge(font->source);
}

void setFontClientData(SfntFont* font, void* data, void (*release)(void* data, void* argument)) {
    // The old data is released before the new is stored, so setting the same pointer a second time
    // releases it first. Here the callback gets a null argument, whereas `closeFont` passes its
    // caller's.
    if (font->clientDataRelease) font->clientDataRelease(font->clientData, nullptr);
    font->clientData = data;
    font->clientDataRelease = release;
}

uint32_t glyphForChar(FontStatus* status, const SfntFont* font, uint32_t code) {
    if (failed(status) || !font->unicodeSubtable) return 0;
    if (code >= 0x20 && code < 0x80) return font->asciiGlyphs[code - 0x20];
    return cmapLookup(font->unicodeSubtable, status, code);
}

uint32_t symbolRemap(FontStatus* status, const SfntFont* font, uint32_t code) {
    if (code >= 256 || cmapLookup(font->unicodeSubtable, status, code) != 0) return code;
    // Symbol fonts often map their characters into the private use area, so 0x41 is tried as
    // 0xF041, 0xF141 and 0xF241. The result is a character code, not a glyph, and an unmapped code
    // comes back unchanged.
    for (uint32_t page : {0xF000u, 0xF100u, 0xF200u})
        if (cmapLookup(font->unicodeSubtable, status, code | page) != 0) return code | page;
    return code;
}

uint32_t glyphForVariation(FontStatus* status, const SfntFont* font, uint32_t code, uint32_t selector) {
    struct Search {
        uint32_t selector;
        uint32_t glyph = 0;
    } search{selector};
    cmapVariationLookup(
        font->variationSubtable, font->unicodeSubtable, status, code,
        [](void* context, uint32_t hitSelector, uint32_t glyph, bool) {
            auto* s = static_cast<Search*>(context);
            // Returning true moves on to the next selector and false ends the search at the wanted
            // one; with no match the glyph stays 0.
            if (hitSelector != s->selector) return true;
            s->glyph = glyph;
            return false;
        },
        &search);
    return failed(status) ? 0 : search.glyph;
}

int32_t horizontalAdvance(FontStatus* status, const SfntFont* font, uint32_t glyph) {
    return static_cast<int32_t>(metricsAdvance(status, font->horizontalMetrics, glyph));
}
int32_t leftSideBearing(FontStatus* status, const SfntFont* font, uint32_t glyph) {
    return metricsSideBearing(status, font->horizontalMetrics, glyph);
}
int32_t verticalAdvance(FontStatus* status, const SfntFont* font, uint32_t glyph) {
    if (!font->verticalMetrics) return static_cast<int32_t>(font->unitsPerEm);
    return static_cast<int32_t>(metricsAdvance(status, font->verticalMetrics, glyph));
}
int32_t topSideBearing(FontStatus* status, const SfntFont* font, uint32_t glyph) {
    return font->verticalMetrics ? metricsSideBearing(status, font->verticalMetrics, glyph) : 0;
}

int32_t verticalOrigin(FontStatus* status, const SfntFont* font, uint32_t glyph) {
    if (FontStream* vorg = font->stream(FontTableSlot::Vorg)) return vorgLookup(vorg, status, glyph);
    // The origin is the top of the glyph's box plus its top side bearing: yMax 700 and bearing 100
    // give 800. A glyph without an outline has a zero box, so its bearing alone counts. Other
    // faces use the horizontal ideographic top.
    if (font->verticalMetrics && font->loca) {
        GlyphBox box = locaGlyphBox(status, font->loca, font->indexToLocFormat != 0, glyph);
        return box.yMax + topSideBearing(status, font, glyph);
    }
    return font->baselines[0][0];
}

int32_t deviceAdvance(FontStatus* status, const SfntFont* font, uint32_t glyph, uint32_t pixelsPerEm) {
    if (FontStream* hdmx = font->stream(FontTableSlot::Hdmx)) {
        int32_t width = hdmxLookup(hdmx, glyph, pixelsPerEm);
        // A width stored for exactly this size wins over scaling; -1 means there is none.
        if (width >= 0) return width;
    }
    int32_t advance = horizontalAdvance(status, font, glyph);
    if (font->unitsPerEm == 0) return 0;
    // The size carries 11 fraction bits through the division so that the result can be rounded:
    // 500 of 1000 units at 13 pixels give 13312, which is 6.5, and the last line makes it 7.
    int32_t scaled =
        fixMulDiv(advance, static_cast<int32_t>(pixelsPerEm << 11), static_cast<int32_t>(font->unitsPerEm));
    return static_cast<int32_t>((int64_t{scaled} + 1024) >> 11);
}

KernValue kernPair(FontStatus* status, const SfntFont* font, uint32_t left, uint32_t right) {
    return {font->kern ? kernLookup(status, font->kern, left, right) : 0, 0};
}

int32_t baseline(FontStatus* status, const SfntFont* font, uint32_t index, bool vertical) {
    if (failed(status)) return 0;
    if (index > 5) {
        setFirstError(status, kBaselineIndex);
        return 0;
    }
    return font->baselines[vertical ? 1 : 0][index];
}

MetricsTable* metricsOpen(FontAllocator* allocator, FontStatus* status, FontStream* stream,
                          uint32_t longMetrics) {
    if (failed(status)) return nullptr;
    MetricsTable* table = fontNew<MetricsTable>(allocator);
    if (!table) {
        setFirstError(status, kMetricsNoMemory);
        return nullptr;
    }
    table->allocator = allocator;
    table->stream = stream;
    table->longMetrics = longMetrics;
    // Glyphs past the long records share the last one's advance, so it is read once here; with 3
    // records it lies at byte 8. A count of 0 skips the read, whose offset would wrap.
    table->lastAdvance = longMetrics ? stream->readU16(stream, status, 4 * longMetrics - 4) : 0;
    return table;
}

void metricsClose(MetricsTable* table) {
    if (table) fontDelete(table->allocator, table);
}

uint32_t metricsAdvance(FontStatus* status, const MetricsTable* table, uint32_t glyph) {
    if (!table || failed(status)) return 0;
    if (glyph < table->longMetrics) return table->stream->readU16(table->stream, status, 4 * glyph);
    return table->lastAdvance;
}

int32_t metricsSideBearing(FontStatus* status, const MetricsTable* table, uint32_t glyph) {
    if (!table || failed(status)) return 0;
    uint32_t n = table->longMetrics;
    // Long records hold an advance and a bearing in four bytes; after them come bare two-byte
    // bearings. With n = 3, glyph 1 is read at 6 and glyph 5 at 12 + 4 = 16. The sum is 64-bit
    // because a large glyph number would overflow 32 bits.
    uint64_t at = glyph < n ? uint64_t{4} * glyph + 2 : uint64_t{4} * n + uint64_t{2} * (glyph - n);
    if (at > UINT32_MAX - 2) at = UINT32_MAX - 2;  // past every table: the read reports it
    return table->stream->readS16(table->stream, status, static_cast<uint32_t>(at));
}

LocaTable* locaOpen(FontAllocator* allocator, FontStatus* status, FontStream* loca, FontStream* glyf) {
    if (failed(status)) return nullptr;
    if (!allocator || !loca || !glyf) {
        setFirstError(status, kLocaMissingArgument);
        return nullptr;
    }
    LocaTable* table = fontNew<LocaTable>(allocator);
    if (!table) {
        setFirstError(status, kLocaNoMemory);
        return nullptr;
    }
    table->allocator = allocator;
    table->loca = loca;
    table->glyf = glyf;
    return table;
}

GlyphRange locaGlyphRange(FontStatus* status, const LocaTable* loca, bool longOffsets, uint32_t glyph) {
    // The limit on the glyph number also keeps the offset products below within 32 bits.
    if (!loca || failed(status) || glyph >= 0x10000) return {};
    StreamReader in{loca->loca, status};
    uint32_t start, end;
    if (longOffsets) {
        start = in.u32(4 * glyph), end = in.u32(4 * glyph + 4);
    } else {
        // The short format stores half the offset, so entries 50 and 60 mean bytes 100 to 120 and
        // a length of 20.
        start = 2 * in.u16(2 * glyph), end = 2 * in.u16(2 * glyph + 2);
    }
    // Equal offsets are the normal mark of a glyph without an outline; descending ones and failed
    // reads are given length 0 as well.
    if (!in.ok() || end <= start) return {start, 0};
    return {start, end - start};
}

GlyphBox locaGlyphBox(FontStatus* status, const LocaTable* loca, bool longOffsets, uint32_t glyph) {
    if (failed(status)) return {};
    if (!loca) {
        setFirstError(status, kLocaBoxWithoutTable);
        return {};
    }
    GlyphRange range = locaGlyphRange(status, loca, longOffsets, glyph);
    if (range.length == 0) return {};
    StreamReader in{loca->glyf, status};
    // The glyph starts with its contour count, so the box begins at byte 2, in the order xMin,
    // yMin, xMax, yMax.
    GlyphBox box{in.s16(range.offset + 2), in.s16(range.offset + 4), in.s16(range.offset + 6),
                 in.s16(range.offset + 8)};
    return in.ok() ? box : GlyphBox{};
}

int32_t vorgLookup(FontStream* vorg, FontStatus* status, uint32_t glyph) {
    if (failed(status)) return 0;
    if (!vorg) {
        setFirstError(status, kVorgNoStream);
        return 0;
    }
    StreamReader in{vorg, status};
    if (in.u16(0) != 1) {
        setFirstError(status, kVorgVersion);
        return 0;
    }
    int32_t fallback = static_cast<int32_t>(in.u16(4));
    uint32_t low = 0, high = in.u16(6);
    // A binary search over [low, high) in four-byte records that start at byte 8 and must be
    // sorted by glyph. A failed read ends the loop, and the result is then 0; a glyph without a
    // record gets the table's default.
    while (low < high && in.ok()) {
        uint32_t mid = (low + high) / 2;
        uint32_t recordGlyph = in.u16(8 + 4 * mid);
        if (recordGlyph == glyph) return in.s16(10 + 4 * mid);
        if (recordGlyph < glyph)
            low = mid + 1;
        else
            high = mid;
    }
    return in.ok() ? fallback : 0;
}

int32_t hdmxLookup(FontStream* hdmx, uint32_t glyph, uint32_t pixelsPerEm) {
    FontStatus local = 0;  // errors here stay local
    StreamReader in{hdmx, &local};
    if (in.u16(0) != 0) return -1;
    int32_t records = in.s16(2);
    uint32_t recordSize = in.u32(4);
    // A record is a pixel size, a maximum width and then one byte per glyph, so at most recordSize
    // - 2 glyphs have a width. Testing for a size below 2 first keeps that subtraction from
    // wrapping.
    if (!in.ok() || records < 1 || recordSize < 2 || glyph >= recordSize - 2) return -1;
    // Signed bounds, because `high` becomes -1 when the wanted size is below the first record's.
    // The search relies on ascending sizes.
    int32_t low = 0, high = records - 1;
    while (low <= high && in.ok()) {
        int32_t mid = (low + high) / 2;
        // With records of 104 bytes, record 2 starts at 8 + 208 = 216 and the width of glyph 10 is
        // at 228.
        uint64_t at = 8 + uint64_t{static_cast<uint32_t>(mid)} * recordSize;
        if (at + 2 + glyph > UINT32_MAX) return -1;
        uint32_t size = in.u8(static_cast<uint32_t>(at));
        if (size == pixelsPerEm) {
            uint32_t width = in.u8(static_cast<uint32_t>(at + 2 + glyph));
            return in.ok() ? static_cast<int32_t>(width) : -1;
        }
        if (size < pixelsPerEm)
            low = mid + 1;
        else
            high = mid - 1;
    }
    return -1;
}

// Walks from the axis to its tag list and script list, then to the script, its values and the
// coordinate; offsets are relative to the table that holds them, hence the additions. A baseline,
// script or axis that is absent gives 0 without an error, while a malformed table also records
// one.
int baseCoordinate(FontAllocator*, FontStatus* status, FontStream* base, uint32_t script,
                   uint32_t baselineTag, bool vertical, int32_t* value) {
    *value = 0;
    if (failed(status)) return 0;
    if (!base) {
        setFirstError(status, kBaseNoStream);
        return 0;
    }
    StreamReader in{base, status};
    if (in.u16(0) != 1) {
        setFirstError(status, kBaseVersion);
        return 0;
    }
    uint32_t axis = in.u16(vertical ? 6 : 4);
    if (axis == 0) return 0;
    // The baseline's index among the axis's tags.
    uint32_t tagList = in.u16(axis);
    if (tagList == 0) return 0;
    tagList += axis;
    uint32_t tagCount = in.u16(tagList), index = tagCount;
    for (uint32_t i = 0; i < tagCount && in.ok(); ++i)
        if (in.u32(tagList + 2 + 4 * i) == baselineTag) {
            index = i;
            break;
        }
    if (index == tagCount) return 0;  // a baseline the axis does not list
    // The script's record: the first when the script is the default or matches, else
    // the default record met on the way.
    uint32_t scriptList = in.u16(axis + 2);
    if (scriptList == 0) return 0;
    scriptList += axis;
    uint32_t scriptCount = in.u16(scriptList), scriptOffset = 0;
    constexpr uint32_t kDefault = fontTag('D', 'F', 'L', 'T');
    for (uint32_t i = 0; i < scriptCount && in.ok(); ++i) {
        uint32_t tag = in.u32(scriptList + 2 + 6 * i), offset = in.u16(scriptList + 6 + 6 * i);
        // `computeBaselines` asks for the default script, so it gets the first record whatever its
        // tag.
        if (script == kDefault || tag == script) {
            scriptOffset = offset;
            break;
        }
        // The default is only remembered here; the scan goes on because an exact match may follow.
        if (tag == kDefault && scriptOffset == 0) scriptOffset = offset;
    }
    if (scriptOffset == 0 || !in.ok()) return 0;
    uint32_t scriptAt = scriptList + scriptOffset;
    uint32_t values = in.u16(scriptAt);
    if (values == 0 || !in.ok()) return 0;
    values += scriptAt;
    // The values start with a default index and a count, so the offsets begin at byte 4; they run
    // parallel to the tag list, which is why the tag's index selects the coordinate.
    uint32_t coordinate = in.u16(values + 4 + 2 * index);
    if (!in.ok()) return 0;
    if (coordinate == 0) {
        setFirstError(status, kBaseCoordOffset);
        return 0;
    }
    coordinate += values;
    uint32_t format = in.u16(coordinate);
    // The three formats all keep the coordinate at byte 2, so one read below serves them; the
    // extra fields of formats 2 and 3 are not used.
    if (format < 1 || format > 3) {
        setFirstError(status, kBaseCoordFormat);
        return 0;
    }
    *value = in.s16(coordinate + 2);
    return in.ok() ? 1 : 0;
}

}  // namespace coreplayer
