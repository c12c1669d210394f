#pragma once
// The character map (cmap) of an sfnt face: its encoding records and one reader per
// subtable format (0, 2, 4, 6, 8, 10 and 12 map codes, 14 maps code and variation
// selector pairs). A subtable is read in place through a window of exactly its declared
// length, so that every lookup read is checked against the subtable's own end and not
// only against the table's; a subtable longer than the table is refused when opened.
// Lookups that read outside the subtable leave a kind 0x06 code in the status and
// return 0; a glyph id is always reduced to 16 bits.

#include <cstdint>

#include "text/layout/fonts/FontStream.h"

namespace coreplayer {

struct CmapRecord {
    uint32_t offset = 0;
    uint32_t format = 0;
};

struct CmapTable {
    FontAllocator* allocator = nullptr;
    FontStream* stream = nullptr;
    uint32_t recordCount = 0;
    CmapRecord* records = nullptr;
};

struct CmapSubtable;
using CmapLookup = uint32_t (*)(const CmapSubtable* subtable, FontStatus* status, uint32_t code);

struct CmapSubtable {
    FontAllocator* allocator = nullptr;
    CmapLookup lookup = nullptr;
    FontStream* cmapStream = nullptr;  // the stream the window is held on
    StreamWindow window;
    FontStream* stream = nullptr;  // memory stream over the window
    uint32_t values[3] = {};       // per format, set up when opened
};

// A hit of a variation lookup: the selector, the glyph and whether it came from the
// default table (the Unicode subtable's own mapping). Returning false stops the walk.
using CmapVariationVisitor = bool (*)(void* context, uint32_t selector, uint32_t glyph, bool isDefault);

struct CmapVariationSubtable {
    FontAllocator* allocator = nullptr;
    FontStream* cmapStream = nullptr;
    StreamWindow window;
    FontStream* stream = nullptr;
};

CmapTable* cmapOpen(FontAllocator* allocator, FontStatus* status, FontStream* cmapStream);
void cmapClose(CmapTable* cmap);

struct CmapMatch {
    int32_t index = -1;  // the last matching record, -1 when absent
    uint32_t platform = 0;
    uint32_t encoding = 0;
};
CmapMatch cmapFindSubtable(CmapTable* cmap, FontStatus* status, uint32_t platform, uint32_t encoding);

// Null without an error when the subtable's declared length is 0.
CmapSubtable* cmapOpenSubtable(CmapTable* cmap, FontStatus* status, int32_t recordIndex);
void cmapCloseSubtable(CmapSubtable* subtable);
inline uint32_t cmapLookup(const CmapSubtable* subtable, FontStatus* status, uint32_t code) {
    if (!subtable || failed(status)) return 0;
    return subtable->lookup(subtable, status, code) & 0xFFFF;
}

CmapVariationSubtable* cmapOpenVariationSubtable(CmapTable* cmap, FontStatus* status, int32_t recordIndex);
void cmapCloseVariationSubtable(CmapVariationSubtable* subtable);
// Reports every selector record that maps `code` to `visit`; default hits take their
// glyph from `unicode`.
void cmapVariationLookup(const CmapVariationSubtable* subtable, const CmapSubtable* unicode,
                         FontStatus* status, uint32_t code, CmapVariationVisitor visit, void* context);

}  // namespace coreplayer
