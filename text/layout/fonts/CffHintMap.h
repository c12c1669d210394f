#pragma once
// Vertical hinting of CFF glyphs. The alignment zones (`BlueZones`) come from the
// Private DICT at the current y scale; a `HintMap` is an ascending list of hint edges,
// each mapping a character-space y to a device-space y with a scale up to the next edge,
// built from the horizontal stems a hint mask selects: stems captured by a zone or used
// before are placed first, the others fitted to whole pixels around them. The initial
// map (over all stems, captured ones only, plus a synthetic edge at the baseline) places
// the stems of every later map. Vertical stems only take bit positions in the masks.

#include <cstdint>

#include "text/layout/fonts/CffCharstring.h"

namespace coreplayer {

enum HintEdgeFlags : uint32_t {
    kEdgeGhostBottom = 1,
    kEdgeGhostTop = 2,
    kEdgePairBottom = 4,
    kEdgePairTop = 8,
    kEdgeLocked = 16,
    kEdgeSynthetic = 32,
};

// StemHint.flags once a map has placed the stem: its device edges are then kept.
constexpr uint32_t kStemUsed = 1;

struct HintEdge {
    uint32_t flags = 0;
    uint32_t stem = 0;
    int32_t csCoord = 0, dsCoord = 0, scale = 0;
    bool valid() const { return flags != 0; }
    bool bottom() const { return flags & (kEdgeGhostBottom | kEdgePairBottom); }
    bool top() const { return flags & (kEdgeGhostTop | kEdgePairTop); }
    bool pair() const { return flags & (kEdgePairBottom | kEdgePairTop); }
    bool locked() const { return flags & kEdgeLocked; }
};

struct BlueZone {
    int32_t csBottom = 0, csTop = 0, csFlatEdge = 0, dsFlatEdge = 0;
    bool bottomZone = false;
};

struct BlueZones {
    int32_t scale = 0;
    uint32_t count = 0;
    bool suppressOvershoot = false;
    bool emBoxHints = false;
    int32_t blueScale = 0, blueShift = 0, blueFuzz = 0, boost = 0;
    int32_t darkenY = 0;
    HintEdge emBottom, emTop;
    BlueZone zones[12];
};

// The zones of the font's current Private DICT at `scale` (device pixels per unit);
// `emBottom` and `emTop` are the face's em box in font units (16.16).
// `darkenY` moves top zones and top edges up by twice its amount.
void buildBlueZones(BlueZones& blues, const CffFont* font, int32_t scale, int32_t emBottom, int32_t emTop,
                    bool darkening, int32_t darkenY);

struct HintMap {
    static constexpr uint32_t kMostEdges = 192;
    const BlueZones* blues = nullptr;
    HintMap* initial = nullptr;  // the initial map itself for the initial map
    bool valid = false;
    bool hinted = false;
    int32_t scale = 0;
    uint32_t count = 0;
    uint32_t lastIndex = 0;
    HintEdge edges[kMostEdges];

    void init(const BlueZones* zones, HintMap* initialMap, int32_t yScale, bool hinting);
    // Builds the map from the stems `mask` selects (all stems without a valid mask; the
    // mask is then made valid over all of them) and clears the mask's new flag.
    void build(CharstringHints& hints, HintMask& mask, bool initialMap);
    int32_t map(int32_t csCoord);
};

}  // namespace coreplayer
