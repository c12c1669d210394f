#pragma once
// Turns a movie's curves into the rasterizer's edges, splitting them by the rules of
// the movie's version (`rulesForVersion`) through the rasterizer core's splitter: from
// SWF 8 a curved edge is less than 257 units wide; below SWF 13 every coordinate fits
// the 16-bit range and straight edges are at most 32768 tall and wide; in every version
// curves are cut at their 16.16 turn parameter, curved edges are at most 256 tall,
// splits nest at most 16 deep, and a curve whose control lies within about two units
// of its chord's midpoint is stored as a line. Edges come from the player's edge
// allocator and are pushed at the head of the list.
//
// A collector may also gather only bounds (boundsMode bit 0): the tight bounds of each
// curve are united into the fill extents of its fills instead of emitting edges.

#include <cstdint>

#include "base/geom/CURVE.h"
#include "base/geom/MATRIX.h"
#include "base/geom/SRECT.h"
#include "render/soft/raster/EdgeBuilder.h"
#include "render/soft/raster/EdgeSplitter.h"

namespace render {
class RColor;
class StrokeBuilder;
struct REdge;
}  // namespace render

namespace coreplayer {

class CorePlayer;
class DisplayList;

// Moves a finished stroke's edges onto an object's edge list, from the player's edge
// allocator; an exhausted allocator drops the rest.
void takeStrokeEdges(render::StrokeBuilder& stroker, CorePlayer* player, render::REdge** listHead);

// The records of a stroke being built, taken from the player's edge allocator as the
// stroke builder stores its edges (an exhausted allocator drops an edge) and chained
// last first; `moveOnto` puts the chain at the head of an object's edge list, which then
// holds the stroke's edges as takeStrokeEdges leaves them. Records never moved go back
// to the allocator with the chain.
class StrokeEdgeChain : public render::EdgeRecordSource {
public:
    explicit StrokeEdgeChain(CorePlayer* player) : m_player(player) {}
    ~StrokeEdgeChain();
    StrokeEdgeChain(const StrokeEdgeChain&) = delete;
    StrokeEdgeChain& operator=(const StrokeEdgeChain&) = delete;
    render::REdge* takeRecord() override;
    void moveOnto(render::REdge** listHead);

private:
    CorePlayer* m_player;
    render::REdge* m_head = nullptr;
    render::REdge* m_first = nullptr;  // the chain's last record, taken first
};

// A rectangle mapped through `toDevice` as four straight edges at the head of the list,
// filled even-odd with `colour` (whose order the edges take).
void addRectEdges(CorePlayer* player, DisplayList* list, render::REdge** listHead, const Zunder::SRECT& rect,
                  const Zunder::MATRIX& toDevice, render::RColor* colour);

class EdgeCollector : public render::EdgeSplitter {
public:
    static constexpr uint32_t kBoundsOnly = 0x1;
    static constexpr uint32_t kSecondExtentOfPaintFills = 0x2;
    static constexpr uint32_t kFirstExtentOfPaintFills = 0x4;
    static constexpr uint32_t kFirstExtentOfAnyFill = 0x8;
    static constexpr int32_t kMaxSplitDepth = 16;

    static render::SplitRules rulesForVersion(int32_t swfVersion);

    // Splits by the rules of the player's effective version.
    EdgeCollector(CorePlayer* player, DisplayList* displayList, render::REdge** listHead);

    // The four sides of a rectangle's corners (in the given order) mapped through
    // `toDevice`, as straight edges.
    void addMappedQuad(const Zunder::SPOINT (&corners)[4], const Zunder::MATRIX& toDevice);
    // The four sides of a quadrilateral already in device units.
    void addQuad(const Zunder::SPOINT (&device)[4]);
    // The sides of a closed polygon already in device units, the last back to the first.
    void addPolygon(const Zunder::SPOINT* device, int count);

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

private:
    // Unites the piece's bounds into its fills' extents; false in bounds-only mode.
    bool notePiece(const Zunder::CURVE& piece) override;
    render::REdge* newEdge() override;
};

}  // namespace coreplayer
