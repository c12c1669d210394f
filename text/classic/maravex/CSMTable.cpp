// CSM table look-ups and the interpolation of a glyph's cutoffs.

#include "text/classic/maravex/CSMTable.h"

#include <algorithm>
#include <cstring>

#include "text/classic/TextRenderSettings.h"

namespace textclassic {

namespace {

// Turns a font, a pixel size and a text colour into the two cutoffs a glyph is drawn with. A font
// is first resolved to a table entry; for each glyph the colour then picks a row type, the rows
// around the size are gathered and blended, and sharpness and thickness are applied last. Tables
// own their entries through pointers, so an entry's address survives growth of the table, while a
// pointer to a row lasts only until that entry's rows change. The built-in table must be loaded
// before it can act as the last resort.
struct BuiltinCSMRow {
    float points;
    uint32_t colourType;
    float outsideCutoff;
    float insideCutoff;
};
// `rows` carries no count: the array ends at a row whose `points` is not above zero, so each one
// needs that closing row.
struct BuiltinCSMEntry {
    const char* name;
    uint32_t style;
    const BuiltinCSMRow* rows;
};

#include "text/classic/maravex/BuiltinCSMTable.inc"

// Built-in sizes are in points but look-ups are in pixels: 12 points become 16 pixels.
constexpr float kCSMPixelsPerPoint = 1.3333334f;
// With a text object, any other override value makes findCSMRows pass over the font's own entry.
constexpr int32_t kCSMNoOverride = 999;

// The comparison is case-sensitive, so names that differ only in case are different fonts.
bool csmNameIs(const CSMFontEntry& entry, const char* name) {
    return std::strcmp(entry.name.buffer(), name) == 0;
}

}  // namespace

void CSMFontEntry::findBracketingRows(uint32_t colourType, const CSMRow** lower, const CSMRow** upper,
                                      float fontSize) const {
    const CSMRow* below = nullptr;
    const CSMRow* above = nullptr;
    // The rows may stand in any order, since one pass keeps the best candidate on each side. With
    // sizes 16, 10 and 13 and a request for 13, `below` ends at 13 and `above` at 16.
    for (const CSMRow& row : rows) {
        if (row.colourType != colourType) continue;
        if (row.fontSize <= fontSize) {
            if (!below || row.fontSize >= below->fontSize) below = &row;
        } else if (!above || row.fontSize < above->fontSize) {
            above = &row;
        }
    }
    if (below) *lower = below;
    if (above) *upper = above;
}

CSMFontEntry* CSMTable::findEntry(const char* fontName, uint32_t style) const {
    if (!fontName) return nullptr;
    CSMFontEntry* boldItalic = nullptr;
    for (const auto& entry : entries) {
        if (!csmNameIs(*entry, fontName)) continue;
        if (entry->style == style) return entry.get();
        // Only remembered here, because an exact match may still follow further down the table.
        if (entry->style == kCSMBoldItalic) boldItalic = entry.get();
    }
    // A regular request never takes a styled entry, so it gives null even when the font has a
    // bold-italic one.
    return style != kCSMRegular ? boldItalic : nullptr;
}

// Makes no check for an existing entry. With duplicates, exact look-ups keep returning the earlier
// one, so callers search first.
CSMFontEntry* CSMTable::addEntry(const char* fontName, uint32_t style) {
    entries.push_back(std::make_unique<CSMFontEntry>(fontName, style));
    return entries.back().get();
}

void CSMTable::loadBuiltinEntries() {
    if (!entries.empty()) return;
    for (const BuiltinCSMEntry& builtin : kBuiltinEntries) {
        CSMFontEntry* entry = addEntry(builtin.name, builtin.style);
        for (const BuiltinCSMRow* row = builtin.rows; row->points > 0; row++) {
            CSMRow loaded;
            loaded.fontSize = row->points * kCSMPixelsPerPoint;
            loaded.colourType = row->colourType;
            loaded.insideCutoff = row->insideCutoff;
            loaded.outsideCutoff = row->outsideCutoff;
            entry->rows.push_back(loaded);
        }
    }
}

namespace Maravex {

uint32_t csmColourType(uint8_t red, uint8_t green, uint8_t blue) {
    // The weights add up to 100, so the limit equals a grey of 200: grey 200 gives 20000 and stays
    // dark, grey 201 gives 20100 and is light. Pure green reaches only 15045 and counts as dark.
    return 30 * red + 59 * green + 11 * blue > 20000 ? kCSMLightText : kCSMDarkText;
}

uint32_t csmStyleForFontFlags(uint32_t flags) {
    const bool bold = flags & 1, italic = flags & 2;
    if (bold && italic) return kCSMBoldItalic;
    if (italic) return kCSMItalic;
    return bold ? kCSMBold : kCSMRegular;
}

const CSMFontEntry* resolveCSMEntry(const CSMTable* movieTable, const CSMTable& builtin, const char* fontName,
                                    uint32_t style, bool sfntFont, uint32_t fallbackClass) {
    if (sfntFont) return builtin.findEntry("Arial", kCSMRegular);
    const CSMFontEntry* found = nullptr;
    // findEntry may already answer a bold or italic request with the movie's bold-italic entry,
    // and that wins over an exact match in the built-in table. Regular entries are tried only
    // after both tables fail for the style.
    if (movieTable) found = movieTable->findEntry(fontName, style);
    if (!found) found = builtin.findEntry(fontName, style);
    if (!found && movieTable) found = movieTable->findEntry(fontName, kCSMRegular);
    if (!found) found = builtin.findEntry(fontName, kCSMRegular);
    if (found) return found;
    const char* fallback = fallbackClass == 0   ? "Courier New"
                           : fallbackClass == 1 ? "Arial"
                           : fallbackClass == 2 ? "Arial Black"
                                                : "default";
    // Still null when the built-in table has no entry of that name; findCSMRows accepts a null
    // entry and csmRowForGlyph then uses the default row.
    return builtin.findEntry(fallback, kCSMRegular);
}

void findCSMRows(float fontSize, const CSMFontEntry* entry, const CSMTable* builtin, bool hasTextObject,
                 int32_t antiAliasOverride, uint32_t colourType, const CSMRow** lower, const CSMRow** upper) {
    *lower = nullptr;
    *upper = nullptr;
    if (!entry) return;
    if (!hasTextObject || antiAliasOverride == kCSMNoOverride) {
        entry->findBracketingRows(colourType, lower, upper, fontSize);
        // One row on either side is enough to stop here. Without a text object the search ends
        // even when empty, so the built-in table is not consulted.
        if (*lower || *upper || !hasTextObject || !builtin) return;
    }
    if (!builtin) return;
    if (const CSMFontEntry* builtinEntry = builtin->findEntry(entry->name.buffer(), entry->style))
        builtinEntry->findBracketingRows(colourType, lower, upper, fontSize);
}

// The entry is looked up by name and style exactly: a styled request must never take over
// the rows of the font's bold-italic entry.
void setAdvancedAntiAliasingTable(CSMTable* table, const char* fontName, uint32_t style, uint32_t colourType,
                                  const CSMSettingsRow* rows, size_t count) {
    if (!table || !fontName) return;
    CSMFontEntry* entry = nullptr;
    // findEntry is unsuitable here: asked for bold, it could hand back the bold-italic entry,
    // whose rows would then be overwritten.
    for (const auto& candidate : table->entries)
        if (!entry && candidate->style == style && csmNameIs(*candidate, fontName)) entry = candidate.get();
    if (!entry) entry = table->addEntry(fontName, style);
    // Drops rows of both colour types and invalidates row pointers taken earlier. A `count` of 0
    // leaves the entry empty, which sends findCSMRows on to the built-in table when there is one.
    entry->rows.clear();
    for (size_t n = 0; n < count; n++) {
        CSMRow row;
        row.fontSize = float(rows[n].fontSize);
        row.colourType = colourType;
        row.insideCutoff = float(rows[n].insideCutoff);
        row.outsideCutoff = float(rows[n].outsideCutoff);
        entry->rows.push_back(row);
    }
}

void interpolateCSMRow(float fontSize, const TextRenderSettings* settings, CSMRow* out, const CSMRow* lower,
                       const CSMRow* upper) {
    float inside, outside;
    if (lower && upper) {
        *out = *lower;
        // The divisor is above zero for rows from findBracketingRows, since lower ≤ fontSize <
        // upper. For size 13 between 12 and 16, t is 0.25, so inside cutoffs of 0.4 and 0.6 blend
        // to 0.45.
        float t = (fontSize - lower->fontSize) / (upper->fontSize - lower->fontSize);
        inside = lower->insideCutoff + (upper->insideCutoff - lower->insideCutoff) * t;
        outside = lower->outsideCutoff + (upper->outsideCutoff - lower->outsideCutoff) * t;
    } else {
        // Beyond the smallest or largest row the nearest one is used unchanged.
        const CSMRow* only = lower ? lower : upper;
        if (!only) only = &kDefaultCSMRow;
        *out = *only;
        inside = only->insideCutoff;
        outside = only->outsideCutoff;
    }
    float sharpness = settings ? settings->sharpness : 0.0f,
          thickness = settings ? settings->thickness : 0.0f;
    // Sharpness takes effect up to ±400 and thickness up to ±200; larger values are held at these
    // limits.
    float sharp = std::clamp(sharpness / 10000.0f, -0.04f, 0.04f);
    float thick = std::clamp(thickness / 10000.0f, -0.02f, 0.02f);
    out->insideCutoff = inside;
    out->outsideCutoff = outside;
    // The shifts grow with the size. At 16 pixels, sharpness 400 and thickness 0 turn cutoffs 0.5
    // and -0.56 into 0.18 and -0.24; thickness 200 alone lowers both by 0.32.
    out->finalInsideCutoff = inside + (-0.5f * sharp - thick) * fontSize;
    out->finalOutsideCutoff = outside + (0.5f * sharp - thick) * fontSize;
}

CSMRow csmRowForGlyph(float fontSize, const CSMFontEntry* entry, const CSMTable* builtin, bool hasTextObject,
                      int32_t antiAliasOverride, uint8_t red, uint8_t green, uint8_t blue,
                      const TextRenderSettings* settings) {
    const uint32_t colourType = csmColourType(red, green, blue);
    const CSMRow* lower = nullptr;
    const CSMRow* upper = nullptr;
    findCSMRows(fontSize, entry, builtin, hasTextObject, antiAliasOverride, colourType, &lower, &upper);
    // Both the font's entry and its built-in counterpart have been tried for the right colour
    // before rows of the other one are accepted, so the returned row's colourType can differ from
    // the glyph's.
    if (!lower && !upper)
        findCSMRows(fontSize, entry, builtin, hasTextObject, antiAliasOverride,
                    colourType == kCSMLightText ? kCSMDarkText : kCSMLightText, &lower, &upper);
    if (!lower && !upper) lower = &kDefaultCSMRow;
    CSMRow row;
    interpolateCSMRow(fontSize, settings, &row, lower, upper);
    // Returned by value, so the result stays valid when a table's rows are replaced later.
    return row;
}

}  // namespace Maravex

}  // namespace textclassic
