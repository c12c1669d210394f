#pragma once
// A font's glyph outlines as their shape records give them, in the font's own units,
// read once per glyph and kept with the font: drawing a glyph again maps the kept points
// through its matrix instead of reading the records again. The records of the movie's
// buffer never change, so what was read stays true for the font's life.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "base/geom/SPOINT.h"
#include "base/geom/SRECT.h"

namespace coreplayer {

// The edges a glyph's outline splits into under one linear mapping (a matrix less its
// translation) and one version's splitting rules, kept relative to the glyph's origin.
// Mapping a point adds the translation after the rounded linear product, and the
// splitting rules measure and cut pieces by their differences alone, so the glyph drawn
// under the same mapping at any whole-unit translation splits into exactly these edges
// moved by that translation, as long as the moved edges stay within the coordinate
// range the rules keep (`bounds` tells).
struct PlacedGlyphEdges {
    struct Edge {
        int32_t x1, y1, cx, cy, x2, y2;
        uint8_t isLine;
        int8_t direction;
        uint8_t twoColours;  // filled on both sides, else even-odd
    };
    // What the edges were split under: the matrix's form and its linear part's words as
    // the matrix holds them, and the version whose rules split them. Two mappings are
    // one when every word is; the words have no padding between them, so they compare
    // as one block.
    struct Mapping {
        uint32_t matrixForm = 0;
        int32_t linear[4] = {0, 0, 0, 0};
        int32_t swfVersion = 0;
        bool operator==(const Mapping& other) const {
            return std::memcmp(this, &other, sizeof(Mapping)) == 0;
        }
    };
    static_assert(sizeof(Mapping) == 6 * sizeof(int32_t));
    Mapping mapping;
    Zunder::SRECT bounds;  // of every coordinate of the edges
    std::vector<Edge> edges;
};

struct KeptGlyphShape {
    // One shape record: an edge (flags 0) ending at `anchor`, through `control` when
    // curved; or a style record's flags, with the pen (`anchor`) and the two fill
    // indices as they stand after it.
    struct Record {
        uint8_t flags = 0;
        bool straight = false;
        uint8_t fill0 = 0;
        uint8_t fill1 = 0;
        Zunder::SPOINT control{0, 0};
        Zunder::SPOINT anchor{0, 0};
    };
    std::vector<Record> records;
    // False when the glyph's records are malformed or bring styles of their own: such a
    // glyph is read from the buffer every time it is drawn.
    bool kept = false;
    // The glyph's edges under the few mappings it was drawn with last, the oldest
    // replaced first.
    static constexpr size_t kMostPlacements = 4;
    // No two placements share a mapping, so the one looked at first (the last found or
    // made) changes only how soon the lookup ends.
    std::vector<PlacedGlyphEdges> placements;
    uint8_t nextPlacement = 0;
    uint8_t lastFound = 0;
};

// By glyph index. A font keeps at most kMostRecords records in all; glyphs read after
// the budget is spent are read from the buffer each time, as are indices past
// kLastIndex. Once the placed edges of all its glyphs reach kMostPlacedEdges, a glyph not
// placed yet under its mapping is split from its records each time.
struct KeptGlyphShapes {
    static constexpr size_t kMostRecords = size_t(1) << 18;
    static constexpr size_t kMostPlacedEdges = size_t(1) << 18;
    static constexpr uint32_t kLastIndex = 0xFFFF;
    std::unordered_map<uint32_t, KeptGlyphShape> glyphs;
    size_t records = 0;
    size_t placedEdges = 0;
};

}  // namespace coreplayer
