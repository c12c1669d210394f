#pragma once
// The runs of a laid-out line of a classic text field: each a cell count and a width in
// device units, built on first demand and kept in the line until its layout is dropped,
// and the offsets that frame the line (indents and margins).

#include <cstdint>
#include <vector>

#include "text/classic/ELine.h"
#include "text/classic/TextFormats.h"

namespace textclassic {

struct LineRun {
    int32_t cells = 0;
    int32_t width = 0;
    bool operator==(const LineRun&) const = default;
};

// A tab is a run of one cell; a text run holds the cells of one character format.
class LineRunLayout : public LineLayoutCache {
public:
    std::vector<LineRun> runs;
};

struct LineLayoutInfo {
    const EParaFormat* paraFormat = nullptr;
    // First-line indent (on the first line of a paragraph only), block indent and bullet.
    int32_t indent = 0;
    int32_t leftMargin = 0;
    int32_t rightMargin = 0;
    int32_t reserved = 0;
    const LineRunLayout* layout = nullptr;
};

}  // namespace textclassic
