#pragma once
// CSM tables map a font name and style to rows of (size in pixels, colour type, inside
// cutoff, outside cutoff). A glyph's cutoffs interpolate the two rows that bracket its
// pixel size, then sharpness narrows the band between them and thickness moves both
// down. The engine's built-in table never changes; a movie's table changes only through
// setAdvancedAntiAliasingTable, which replaces an entry's rows and never deletes the entry
// (fonts keep pointers to entries of either table).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/text/VantorString.h"

namespace textclassic {

struct TextRenderSettings;

enum CSMColourType : uint32_t { kCSMDarkText = 0, kCSMLightText = 1 };
enum CSMStyle : uint32_t { kCSMRegular = 0, kCSMBold = 1, kCSMItalic = 2, kCSMBoldItalic = 3 };

struct CSMRow {
    float fontSize = 16;
    uint32_t colourType = kCSMDarkText;
    float insideCutoff = 0.5f;
    float outsideCutoff = -0.56f;
    float factor = 1;
    float finalInsideCutoff = 0;
    float finalOutsideCutoff = 0;
};

class CSMFontEntry {
public:
    CSMFontEntry(const char* fontName, uint32_t entryStyle) : name(fontName), style(entryStyle) {}
    virtual ~CSMFontEntry() = default;

    // Among rows of the colour type: `lower` is the greatest size ≤ fontSize (the later of
    // equal sizes), `upper` the smallest size above it (the earlier of equal sizes).
    // Outputs not found are left as they were.
    void findBracketingRows(uint32_t colourType, const CSMRow** lower, const CSMRow** upper,
                            float fontSize) const;

    Zunder::VantorString name;
    std::vector<CSMRow> rows;
    uint32_t style = kCSMRegular;
};

class CSMTable {
public:
    virtual ~CSMTable() = default;

    // The entry with that name and style; else, for a styled request, the last entry of
    // that name in bold italic; else null.
    CSMFontEntry* findEntry(const char* fontName, uint32_t style) const;
    CSMFontEntry* addEntry(const char* fontName, uint32_t style);
    // Fills the table from the built-in data unless it already has entries.
    void loadBuiltinEntries();

    std::vector<std::unique_ptr<CSMFontEntry>> entries;
};

namespace Maravex {

// The row any glyph falls back to when no table has rows for it.
inline constexpr CSMRow kDefaultCSMRow{};

// Light text (1) when 30 × red + 59 × green + 11 × blue exceeds 20000, else dark (0).
uint32_t csmColourType(uint8_t red, uint8_t green, uint8_t blue);
// Bold italic 3, italic 2, bold 1, regular 0, from a font's bold (bit 0) and italic (bit 1) flags.
uint32_t csmStyleForFontFlags(uint32_t flags);

// The entry for a font: sfnt fonts of the text engine always take the built-in "Arial";
// otherwise the movie's table (may be null) and the built-in table are asked with the
// style and then with style 0; else the fallback class picks "Courier New" (0), "Arial"
// (1), "Arial Black" (2) or "default".
const CSMFontEntry* resolveCSMEntry(const CSMTable* movieTable, const CSMTable& builtin, const char* fontName,
                                    uint32_t style, bool sfntFont, uint32_t fallbackClass);

// The rows bracketing the size: from the font's entry, unless the movie overrides the
// anti-alias type (`antiAliasOverride` not 999, with a text object), and from the
// built-in entry of the same name and style when the font's entry has none. `builtin`
// is null when there is no engine.
void findCSMRows(float fontSize, const CSMFontEntry* entry, const CSMTable* builtin, bool hasTextObject,
                 int32_t antiAliasOverride, uint32_t colourType, const CSMRow** lower, const CSMRow** upper);

// Replaces the rows of the table's entry of exactly that name and style (made when
// missing) by `count` rows of the colour type, each size and cutoff pair as given.
struct CSMSettingsRow {
    double fontSize, insideCutoff, outsideCutoff;
};
void setAdvancedAntiAliasingTable(CSMTable* table, const char* fontName, uint32_t style, uint32_t colourType,
                                  const CSMSettingsRow* rows, size_t count);

// Interpolates between the rows (one of them may be null; no extrapolation) and adds
// sharpness and thickness into the final cutoffs.
void interpolateCSMRow(float fontSize, const TextRenderSettings* settings, CSMRow* out, const CSMRow* lower,
                       const CSMRow* upper);

// The row a glyph of that size and text colour is drawn with: rows of the colour's type,
// else of the other type, else the default row; interpolated, with the final cutoffs.
CSMRow csmRowForGlyph(float fontSize, const CSMFontEntry* entry, const CSMTable* builtin, bool hasTextObject,
                      int32_t antiAliasOverride, uint8_t red, uint8_t green, uint8_t blue,
                      const TextRenderSettings* settings);

}  // namespace Maravex

}  // namespace textclassic
