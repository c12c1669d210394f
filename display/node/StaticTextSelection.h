#pragma once
// The selection of a static text object, kept by the object's side record: one entry
// per glyph of the text, 0 for a glyph not selected, else the value the caller selected
// it with, and the colour its highlight is drawn in.
//
// Invariants: `selected` holds exactly `count` entries (entriesMatchCount), and
// `selectedCount` is the number of its non-zero entries (selectedCountIsCurrent); every
// change of the entries recounts.

#include <algorithm>
#include <cstdint>
#include <vector>

namespace coreplayer {

struct StaticTextSelection {
    static constexpr uint32_t kInitialColour = 0xFFFFFF00;  // opaque yellow

    uint32_t color = kInitialColour;
    uint32_t count = 0;
    std::vector<uint8_t> selected;
    uint32_t selectedCount = 0;

    bool entriesMatchCount() const { return selected.size() == count; }
    bool selectedCountIsCurrent() const {
        return selectedCount ==
               uint32_t(selected.size() - size_t(std::count(selected.begin(), selected.end(), 0)));
    }
    void recount() {
        selectedCount = uint32_t(selected.size() - std::count(selected.begin(), selected.end(), 0));
    }
    bool hasSelectedGlyphs() const { return selectedCount > 0; }
};

}  // namespace coreplayer
