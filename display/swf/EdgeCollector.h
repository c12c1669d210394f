#pragma once
// Turns curves into the rasterizer's edges. Every stored edge runs top to bottom with
// its winding direction, is monotonic in y, at most 256 units tall when curved (and,
// from SWF 8, less than 257 wide), and for movies below SWF 13 fits the 16-bit range
// with straight edges at most 32768 tall and wide, so the rasterizer never splits
// during scan conversion. Splits nest at most 16 deep; deeper pieces are dropped.
//
// A collector may also gather only bounds (boundsMode bit 0): the tight bounds of each
// curve are united into the fill extents of its fills instead of emitting edges.

#include <cstdint>

#include "base/geom/CURVE.h"
#include "base/geom/MATRIX.h"

namespace render {
class RColor;
struct REdge;
}  // namespace render

namespace coreplayer {

class CorePlayer;
class DisplayList;

class EdgeCollector {
public:
    static constexpr uint32_t kBoundsOnly = 0x1;
    static constexpr uint32_t kSecondExtentOfPaintFills = 0x2;
    static constexpr uint32_t kFirstExtentOfPaintFills = 0x4;
    static constexpr uint32_t kFirstExtentOfAnyFill = 0x8;
    static constexpr int32_t kMaxSplitDepth = 15;

    EdgeCollector(CorePlayer* player, DisplayList* displayList, render::REdge** listHead);

    void addCurve(const Zunder::CURVE& curve);

    int32_t version;
    uint32_t boundsMode = 0;
    Zunder::MATRIX matrix;
    uint8_t hasMatrix = 0;
    CorePlayer* player;
    DisplayList* displayList;
    render::RColor* fill0 = nullptr;
    render::RColor* fill1 = nullptr;
    uint8_t edgeKind = 0;
    uint32_t order = 0;
    render::REdge** listHead;
    int32_t depth = 0;

private:
    // Runs addCurve on both halves; false when the depth limit dropped them.
    bool addHalves(const Zunder::CURVE& first, const Zunder::CURVE& second);
    void addBounds(const Zunder::CURVE& curve);
    void storeEdge(const Zunder::CURVE& curve, int8_t direction);
};

}  // namespace coreplayer
