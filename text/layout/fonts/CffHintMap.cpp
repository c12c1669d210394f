/*
 * Turns the horizontal stem hints of a charstring into a piecewise linear map from character-space
 * y to device y. buildBlueZones prepares the alignment zones for one scale, and HintMap::init ties
 * a map to them. HintMap::build collects stem edges, snaps those that fall into a zone, inserts
 * them in sorted order and fits the rest to pixels; HintMap::map then places points between the
 * edges. An initial map, built first, gives later maps their starting positions, and device
 * positions written back into the stems keep a stem in place when the mask changes.
 */
#include "text/layout/fonts/CffHintMap.h"

#include <algorithm>
#include <cstdlib>

#include "text/layout/fonts/FixedPoint.h"

namespace coreplayer {

namespace {

constexpr int32_t kMinCounter = kFixedOne / 2;
// One step below half a pixel, so the boost alone cannot lift a flat edge from a whole pixel to
// the next: 10.0 plus 0x7FFF still rounds to 10, while 0x8000 more would give 11.
constexpr int32_t kBoostLimit = 0x7FFF;
constexpr int32_t kPointSix = 39322;  // 0.6

// Rounds halves upward, so 1.5 gives 2 and −1.5 gives −1. The sum is 64-bit because values near
// INT32_MAX would otherwise wrap; they end at the highest whole pixel.
int32_t roundToPixel(int32_t v) {
    int64_t rounded = (int64_t{v} + 0x8000) & ~int64_t{0xFFFF};
    return rounded > INT32_MAX ? INT32_MAX & ~0xFFFF : static_cast<int32_t>(rounded);
}

// The bottom or top edge of stem `index`: ghost stems (width −21 and −20) give one
// edge, a stem used by an earlier map keeps its device position.
HintEdge stemEdge(const GrowableArray<StemHint>& stems, uint32_t index, int32_t scale, int32_t darkenY,
                  bool bottom) {
    HintEdge edge;
    const StemHint& stem = stems[index];
    // A ghost stem keeps its real coordinate in one member: edge1 = 21, edge2 = 0 gives a bottom
    // edge at 0, and edge1 = 700, edge2 = 680 a top edge at 700. Any other negative width is a
    // stem with swapped edges.
    int32_t width = subSaturated(stem.edge2, stem.edge1);
    if (width == -21 * kFixedOne) {
        if (bottom) edge.csCoord = stem.edge2, edge.flags = kEdgeGhostBottom;
    } else if (width == -20 * kFixedOne) {
        if (!bottom) edge.csCoord = stem.edge1, edge.flags = kEdgeGhostTop;
    } else if (width < 0) {
        edge.csCoord = bottom ? stem.edge2 : stem.edge1;
        edge.flags = bottom ? kEdgePairBottom : kEdgePairTop;
    } else {
        edge.csCoord = bottom ? stem.edge1 : stem.edge2;
        edge.flags = bottom ? kEdgePairBottom : kEdgePairTop;
    }
    // Only top edges are lifted for darkening. buildBlueZones lifts the top zones by the same
    // amount, so the two stay comparable.
    if (edge.top()) edge.csCoord = addSaturated(edge.csCoord, 2 * darkenY);
    edge.scale = scale;
    edge.stem = index;
    if (edge.flags != 0 && (stem.flags & kStemUsed)) {
        edge.dsCoord = stem.device[edge.top() ? 1 : 0];
        edge.flags |= kEdgeLocked;
    } else {
        edge.dsCoord = fixedProductSaturated(edge.csCoord, scale);
    }
    return edge;
}

// Moves a stem's edges onto the zone that captures them; true when one does.
bool captureByZone(const BlueZones& blues, HintEdge& bottom, HintEdge& top) {
    int32_t fuzz = blues.blueFuzz;
    int32_t move = 0;
    bool captured = false;
    for (uint32_t i = 0; i < blues.count && !captured; ++i) {
        const BlueZone& zone = blues.zones[i];
        bool bottomSide = zone.bottomZone && bottom.bottom();
        bool topSide = !zone.bottomZone && top.top();
        if (!bottomSide && !topSide) continue;
        // The first matching zone wins. Bottom zones test only bottom edges, the others only top
        // edges, and blueFuzz widens the zone on both sides.
        HintEdge& edge = bottomSide ? bottom : top;
        if (edge.csCoord < subSaturated(zone.csBottom, fuzz) || edge.csCoord > addSaturated(zone.csTop, fuzz))
            continue;
        int32_t target;
        if (blues.suppressOvershoot) {
            target = zone.dsFlatEdge;
        } else if (bottomSide && subSaturated(zone.csTop, edge.csCoord) >= blues.blueShift) {
            target = std::min(roundToPixel(edge.dsCoord), zone.dsFlatEdge - kFixedOne);
        } else if (topSide && subSaturated(edge.csCoord, zone.csBottom) >= blues.blueShift) {
            target = std::max(roundToPixel(edge.dsCoord), zone.dsFlatEdge + kFixedOne);
        } else {
            target = roundToPixel(edge.dsCoord);
        }
        move = subSaturated(target, edge.dsCoord);
        captured = true;
    }
    // Both edges take the same move, which keeps the stem's width; the edge outside the zone may
    // therefore stay on a fraction. The lock stops fitToPixels from moving them again.
    if (captured) {
        for (HintEdge* edge : {&bottom, &top})
            if (edge->valid()) edge->dsCoord = addSaturated(edge->dsCoord, move), edge->flags |= kEdgeLocked;
    }
    return captured;
}

// Adds a pair or a single edge while keeping the map sorted in both character and device space. A
// candidate that would break the order is dropped silently, so whatever is inserted first wins;
// build relies on this by inserting fixed stems before free ones.
void insertPair(HintMap& map, HintEdge bottom, HintEdge top) {
    bool isPair = true;
    HintEdge* first = &bottom;
    HintEdge* second = &top;
    if (!bottom.valid())
        first = &top, isPair = false;
    else if (!top.valid())
        isPair = false;
    if (isPair && top.csCoord < bottom.csCoord) return;
    uint32_t at = 0;
    while (at < map.count && map.edges[at].csCoord < first->csCoord) ++at;
    // Refuses a duplicate coordinate, a pair that would enclose or touch the next edge, and an
    // edge that falls inside a stem already present, which shows when the next edge is a pair's
    // top.
    if (at < map.count) {
        const HintEdge& next = map.edges[at];
        if (next.csCoord == first->csCoord) return;
        if (isPair && next.csCoord <= second->csCoord) return;
        if (next.flags & kEdgePairTop) return;
    }
    // Free stems start where the initial map puts their midpoint, but keep their plainly scaled
    // width. For a stem from 100 to 140 at scale 0.05 with 120 mapped to 6.3, the half width is
    // 1.0 and the edges go to 5.3 and 7.3.
    if (map.hinted && map.initial && map.initial != &map && map.initial->valid && !first->locked()) {
        if (isPair) {
            int32_t midpoint =
                map.initial->map(static_cast<int32_t>((int64_t{second->csCoord} + first->csCoord) / 2));
            int32_t half = fixedProductSaturated(
                static_cast<int32_t>((int64_t{second->csCoord} - first->csCoord) / 2), map.scale);
            first->dsCoord = subSaturated(midpoint, half);
            second->dsCoord = addSaturated(midpoint, half);
        } else {
            first->dsCoord = map.initial->map(first->csCoord);
        }
    }
    // Coordinates in order can still cross on the device, since locked neighbours may have been
    // shifted by a zone or an earlier map.
    if (at > 0 && first->dsCoord < map.edges[at - 1].dsCoord) return;
    if (at < map.count && (isPair ? second->dsCoord : first->dsCoord) > map.edges[at].dsCoord) return;
    uint32_t added = isPair ? 2 : 1;
    if (map.count + added > HintMap::kMostEdges) return;
    for (uint32_t i = map.count; i > at; --i) map.edges[i - 1 + added] = map.edges[i - 1];
    map.edges[at] = *first;
    if (isPair) map.edges[at + 1] = *second;
    map.count += added;
}

// Stores in the lower edge the slope up to the next one, which map uses for points between them.
// Equal coordinates leave the old scale and avoid a division by zero.
void setEdgeScale(HintMap& map, uint32_t upper) {
    HintEdge& lower = map.edges[upper - 1];
    int32_t cs = subSaturated(map.edges[upper].csCoord, lower.csCoord);
    if (cs != 0) lower.scale = fixDiv16(subSaturated(map.edges[upper].dsCoord, lower.dsCoord), cs);
}

// Fits the unlocked edges to whole pixels without bringing edges within half a pixel
// of each other, then retries the moves that had to be given up.
void fitToPixels(HintMap& map) {
    struct Deferred {
        uint32_t upper;
        int32_t moveUp;
    };
    Deferred deferred[HintMap::kMostEdges];
    uint32_t deferredCount = 0;
    HintEdge* e = map.edges;
    // Works from the bottom up: the edge below already has its new position, the edge above still
    // has its old one.
    for (uint32_t i = 0; i < map.count; ++i) {
        bool isPair = e[i].pair();
        uint32_t j = isPair && i + 1 < map.count ? i + 1 : i;
        if (!e[i].locked()) {
            // The mask gives the distance above the pixel below, for negative values too: −0.25
            // yields 0.75.
            int32_t fracDown = e[i].dsCoord & 0xFFFF, fracUp = e[j].dsCoord & 0xFFFF;
            int32_t downMoveUp = fracDown == 0 ? 0 : kFixedOne - fracDown;
            int32_t upMoveUp = fracUp == 0 ? 0 : kFixedOne - fracUp;
            // Finds the shortest shift each way that brings either edge to a whole pixel without
            // changing the width. Edges at 3.3 and 5.1 could go up 0.7 or down 0.1; with room both
            // ways they go down, to 3.2 and 5.0.
            int32_t moveUp = std::min(downMoveUp, upMoveUp);
            int32_t moveDown = std::max(-fracDown, -fracUp);
            bool roomUp =
                j + 1 >= map.count || e[j + 1].dsCoord >= addSaturated(e[j].dsCoord, moveUp + kMinCounter);
            bool roomDown = i == 0 || e[i - 1].dsCoord <= addSaturated(e[i].dsCoord, moveDown - kMinCounter);
            int32_t move = 0;
            bool save = false;
            if (roomUp) {
                move = roomDown && -moveDown < moveUp ? moveDown : moveUp;
            } else if (roomDown) {
                move = moveDown;
                save = moveUp < -moveDown;
            } else {
                save = true;
            }
            // Remembers the better upward move, measured from the position now taken: 0.4 up
            // refused and 0.6 down made stores 1.0. Under a locked neighbour there is no retry,
            // because that edge will not give way.
            if (save && j + 1 < map.count && !e[j + 1].locked())
                deferred[deferredCount++] = {j, moveUp - move};
            e[i].dsCoord = addSaturated(e[i].dsCoord, move);
            if (isPair) e[j].dsCoord = addSaturated(e[j].dsCoord, move);
        }
        if (i > 0) setEdgeScale(map, i);
        if (isPair && j > i) {
            setEdgeScale(map, j);
            ++i;
        }
    }
    // Goes from the top down, so a stem that moves up here can free the room that the stem below
    // it needs.
    for (uint32_t k = deferredCount; k > 0; --k) {
        const Deferred& d = deferred[k - 1];
        if (e[d.upper + 1].dsCoord < addSaturated(e[d.upper].dsCoord, d.moveUp + kMinCounter)) continue;
        e[d.upper].dsCoord = addSaturated(e[d.upper].dsCoord, d.moveUp);
        if (e[d.upper].pair() && d.upper > 0)
            e[d.upper - 1].dsCoord = addSaturated(e[d.upper - 1].dsCoord, d.moveUp);
    }
}

// Stem 0 is the highest bit of the first byte; stem 9 is bit 0x40 of the second.
bool maskBit(const HintMask& mask, uint32_t i) {
    return (mask.bytes[i / 8] >> (7 - i % 8)) & 1;
}

}  // namespace

void buildBlueZones(BlueZones& blues, const CffFont* font, int32_t scale, int32_t emBottom, int32_t emTop,
                    bool darkening, int32_t darkenY) {
    blues = BlueZones{};
    blues.scale = scale;
    blues.darkenY = darkenY;
    int32_t lift = static_cast<int32_t>(std::clamp<int64_t>(2 * int64_t{darkenY}, INT32_MIN, INT32_MAX));
    blues.blueScale = font->blueScale;
    blues.blueShift = font->blueShift;
    blues.blueFuzz = font->blueFuzz;
    const int32_t* values = font->blueValues;
    uint32_t valueCount = font->blueValueCount;
    bool ideographic = font->languageGroup == 1;
    // Zones that lie wholly outside the em box are of no use for aligning ideographs, so the box
    // edges stand in for them.
    bool outsideEmBox = valueCount == 4 && values[0] < emBottom && values[1] < emBottom &&
                        values[2] > emTop && values[3] > emTop;
    if (ideographic && (valueCount == 0 || outsideEmBox)) {
        blues.emBoxHints = true;
        // The box edges sit just off the box itself, so insertPair does not drop a stem lying
        // exactly on it as a duplicate. On the device they lie half a pixel outside a whole pixel,
        // the gap fitToPixels demands.
        blues.emBottom.csCoord = emBottom - 1;
        blues.emBottom.dsCoord =
            roundToPixel(fixedProductSaturated(blues.emBottom.csCoord, scale)) - kFixedOne / 2;
        blues.emBottom.flags = kEdgeGhostBottom | kEdgeLocked | kEdgeSynthetic;
        blues.emBottom.scale = scale;
        blues.emTop.csCoord = addSaturated(emTop | 1, lift);
        blues.emTop.dsCoord =
            (roundToPixel(fixedProductSaturated(blues.emTop.csCoord, scale)) & ~0xFFFF) + kFixedOne / 2;
        blues.emTop.flags = kEdgeGhostTop | kEdgeLocked | kEdgeSynthetic;
        blues.emTop.scale = scale;
        return;
    }
    int32_t tallest = 0;
    // An odd last value is ignored and inverted pairs are skipped. The first pair of blueValues is
    // a bottom zone, as are all otherBlues. Full arrays of 14 and 10 values give the twelve zones
    // allowed.
    auto addZones = [&](const int32_t* pairs, uint32_t count, bool firstIsBottom, bool allBottom) {
        for (uint32_t i = 0; i + 1 < count && blues.count < 12; i += 2) {
            BlueZone zone{pairs[i], pairs[i + 1], 0, 0, false};
            int32_t height = subSaturated(zone.csTop, zone.csBottom);
            if (height < 0) continue;
            tallest = std::max(tallest, height);
            zone.bottomZone = allBottom || (firstIsBottom && i == 0);
            if (!zone.bottomZone)
                zone.csBottom = addSaturated(zone.csBottom, lift),
                zone.csTop = addSaturated(zone.csTop, lift);
            // The flat edge is the side facing the glyph's body: 0 for a bottom zone of −15 to 0,
            // 700 for a top zone of 700 to 712.
            zone.csFlatEdge = zone.bottomZone ? zone.csTop : zone.csBottom;
            blues.zones[blues.count++] = zone;
        }
    };
    addZones(values, valueCount, true, false);
    addZones(font->otherBlues, font->otherBlueCount, false, true);
    // Family alignment: a flat edge within a pixel of the family's moves onto it.
    int32_t pixelInUnits = fixDiv16(kFixedOne, scale);
    for (uint32_t i = 0; i < blues.count; ++i) {
        BlueZone& zone = blues.zones[i];
        int32_t flat = zone.csFlatEdge;
        int32_t best = INT32_MAX;
        // Distances are taken from the font's own flat edge, not from one already replaced, so the
        // nearest family edge wins. At scale 0.05 a pixel is 20 units, and a family edge at 703
        // replaces 700. An exact match ends the search.
        auto consider = [&](int32_t familyEdge) {
            int32_t diff = std::abs(subSaturated(flat, familyEdge));
            if (diff < best && diff < pixelInUnits) zone.csFlatEdge = familyEdge, best = diff;
            return diff == 0;
        };
        if (zone.bottomZone) {
            bool exact = false;
            for (uint32_t j = 0; j + 1 < font->familyOtherBlueCount && !exact; j += 2)
                exact = consider(font->familyOtherBlues[j + 1]);
            if (font->familyBlueCount >= 2) consider(font->familyBlues[1]);
        } else {
            for (uint32_t j = 2; j + 1 < font->familyBlueCount; j += 2)
                if (consider(addSaturated(font->familyBlues[j], lift))) break;
        }
    }
    // Keeps the tallest zone under one pixel wherever overshoot is suppressed: a height of 25
    // units limits blueScale to 0.04.
    if (tallest > 0 && blues.blueScale > fixDiv16(kFixedOne, tallest))
        blues.blueScale = fixDiv16(kFixedOne, tallest);
    // The boost grows as the scale shrinks: scale 0.02 against blueScale 0.04 gives 0.3 pixel. It
    // pushes flat edges outward before rounding, so a top edge at 10.3 goes to 11 instead of 10.
    if (scale < blues.blueScale) {
        blues.suppressOvershoot = true;
        blues.boost = std::min(kBoostLimit, kPointSix - fixMulDiv(kPointSix, scale, blues.blueScale));
    }
    if (darkening) blues.boost = 0;
    for (uint32_t i = 0; i < blues.count; ++i) {
        BlueZone& zone = blues.zones[i];
        int32_t ds = fixedProductSaturated(zone.csFlatEdge, scale);
        zone.dsFlatEdge =
            roundToPixel(zone.bottomZone ? subSaturated(ds, blues.boost) : addSaturated(ds, blues.boost));
    }
}

void HintMap::init(const BlueZones* zones, HintMap* initialMap, int32_t yScale, bool hinting) {
    blues = zones;
    initial = initialMap;
    valid = false;
    hinted = hinting;
    scale = yScale;
    count = lastIndex = 0;
}

// Must run after init and before map. The initial map comes first, since insertPair reads free
// stems' positions from it.
void HintMap::build(CharstringHints& hints, HintMask& mask, bool initialMap) {
    if (!initialMap && initial && initial != this && !initial->valid) {
        HintMask everything;
        initial->build(hints, everything, true);
    }
    if (!mask.valid) mask.setAll(hints.declared);
    count = lastIndex = 0;
    // A working copy: bits are cleared as stems are handled, so the second pass sees only the rest
    // and the caller's mask keeps its bits.
    HintMask pending = mask;
    GrowableArray<StemHint>& stems = hints.horizontal;
    uint32_t stemCount = std::min(stems.count, pending.count);
    if (blues->emBoxHints) {
        insertPair(*this, blues->emBottom, HintEdge{});
        insertPair(*this, HintEdge{}, blues->emTop);
    }
    for (uint32_t i = 0; i < stemCount; ++i) {
        if (!maskBit(pending, i)) continue;
        HintEdge bottom = stemEdge(stems, i, scale, blues->darkenY, true),
                 top = stemEdge(stems, i, scale, blues->darkenY, false);
        // First pass: stems with a device position from an earlier map, or captured by a zone. The
        // bit is cleared even when insertPair drops the stem, so it is not tried again.
        if (bottom.locked() || top.locked() || captureByZone(*blues, bottom, top)) {
            insertPair(*this, bottom, top);
            pending.bytes[i / 8] &= static_cast<uint8_t>(~(0x80 >> (i % 8)));
        }
    }
    if (initialMap) {
        // The initial map takes no free stems, so it may have no edge on one side of 0; a locked
        // baseline edge then anchors it.
        if (count == 0 || edges[0].csCoord > 0 || edges[count - 1].csCoord < 0) {
            HintEdge baseline;
            baseline.flags = kEdgeGhostBottom | kEdgeLocked | kEdgeSynthetic;
            baseline.scale = scale;
            insertPair(*this, baseline, HintEdge{});
        }
    } else {
        for (uint32_t i = 0; i < stemCount; ++i)
            if (maskBit(pending, i))
                insertPair(*this, stemEdge(stems, i, scale, blues->darkenY, true),
                           stemEdge(stems, i, scale, blues->darkenY, false));
    }
    fitToPixels(*this);
    // Records final positions for later maps. The initial map must not do so, or its stems would
    // count as used and be locked; synthetic edges belong to no stem.
    if (!initialMap) {
        for (uint32_t i = 0; i < count; ++i) {
            if (edges[i].flags & kEdgeSynthetic) continue;
            StemHint& stem = stems[edges[i].stem];
            stem.device[edges[i].top() ? 1 : 0] = edges[i].dsCoord;
            stem.flags |= kStemUsed;
        }
    }
    valid = true;
    mask.isNew = false;
}

int32_t HintMap::map(int32_t csCoord) {
    if (count == 0 || !hinted) return fixedProductSaturated(csCoord, scale);
    // Starts from the segment of the previous call, which saves steps for neighbouring points, and
    // walks either way. A stale index beyond the edges restarts at 0.
    uint32_t i = lastIndex < count ? lastIndex : 0;
    while (i + 1 < count && csCoord >= edges[i + 1].csCoord) ++i;
    while (i > 0 && csCoord < edges[i].csCoord) --i;
    lastIndex = i;
    // Below the first edge the plain scale applies. Otherwise the edge's own scale does: with 100
    // at 6.0 and 140 at 8.4 the slope is 0.06, and 120 maps to 7.2. The last edge still has the
    // plain scale, as setEdgeScale changes only lower edges.
    if (i == 0 && csCoord < edges[0].csCoord)
        return addSaturated(fixedProductSaturated(subSaturated(csCoord, edges[0].csCoord), scale),
                            edges[0].dsCoord);
    return addSaturated(fixedProductSaturated(subSaturated(csCoord, edges[i].csCoord), edges[i].scale),
                        edges[i].dsCoord);
}

}  // namespace coreplayer
