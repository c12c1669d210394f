#pragma once
// A font's glyph outlines as their shape records give them, in the font's own units,
// read once per glyph and kept with the font: drawing a glyph again maps the kept points
// through its matrix instead of reading the records again. The records of the movie's
// buffer never change, so what was read stays true for the font's life.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "base/geom/SPOINT.h"

namespace coreplayer {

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
};

// By glyph index. A font keeps at most kMostRecords records in all; glyphs read after
// the budget is spent are read from the buffer each time, as are indices past
// kLastIndex.
struct KeptGlyphShapes {
    static constexpr size_t kMostRecords = size_t(1) << 18;
    static constexpr uint32_t kLastIndex = 0xFFFF;
    std::unordered_map<uint32_t, KeptGlyphShape> glyphs;
    size_t records = 0;
};

}  // namespace coreplayer
