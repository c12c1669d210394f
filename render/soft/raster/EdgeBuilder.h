#pragma once
// The rasterizer's own edge builder: turns the outline of one shape into a chain of
// REdge records by the rasterizer's split rules (each curve cut exactly where its y
// direction turns and halved while it spans more than 256 sub-rows; no other limit),
// keeping the records itself. Strokes and shapes built without the player use it.

#include <cstddef>
#include <cstdint>
#include <deque>

#include "base/geom/CURVE.h"
#include "base/geom/SPOINT.h"
#include "render/soft/raster/EdgeSplitter.h"
#include "render/soft/raster/REdge.h"

namespace render {

class RColor;

inline Zunder::CURVE lineCurve(Zunder::SPOINT from, Zunder::SPOINT to) {
    Zunder::CURVE curve;
    curve.setLine(from, to);
    return curve;
}

inline Zunder::CURVE quadCurve(Zunder::SPOINT from, Zunder::SPOINT control, Zunder::SPOINT to) {
    Zunder::CURVE curve;
    curve.set(from, control, to);
    return curve;
}

// Where an edge builder may take its records instead of keeping them itself: a cleared
// record, linked as the source keeps its records, or null when memory runs out.
class EdgeRecordSource {
public:
    virtual REdge* takeRecord() = 0;

protected:
    ~EdgeRecordSource() = default;
};

class EdgeBuilder : public EdgeSplitter {
public:
    static constexpr SplitRules kRasterRules{.turnCut = SplitRules::TurnCut::kExactOnce,
                                             .heightMeasure = SplitRules::HeightMeasure::kWrapped32,
                                             .maxCurveHeight = SplitRules::kMaxCurveRows};

    EdgeBuilder(RColor* colour, uint8_t fillRule)
        : EdgeSplitter(kRasterRules), m_colour(colour), m_fillRule(fillRule) {}

    void setColour(RColor* colour) { m_colour = colour; }
    void setFillRule(uint8_t fillRule) { m_fillRule = fillRule; }
    uint8_t fillRule() const { return m_fillRule; }

    void addLine(Zunder::SPOINT from, Zunder::SPOINT to) { EdgeSplitter::addCurve(lineCurve(from, to)); }
    void addCurve(Zunder::SPOINT from, Zunder::SPOINT control, Zunder::SPOINT to) {
        EdgeSplitter::addCurve(quadCurve(from, control, to));
    }
    // A straight curve's control point is taken as its chord's midpoint.
    void addCurve(const Zunder::CURVE& curve) {
        if (curve.isLine)
            addLine(curve.anchor1, curve.anchor2);
        else
            addCurve(curve.anchor1, curve.control, curve.anchor2);
    }

    // Edges built from now on go to `source` (null: the builder keeps them).
    void setRecordSource(EdgeRecordSource* source) { m_source = source; }

    // The chain of every edge the builder kept so far (linked in order), or null.
    REdge* edges();
    size_t edgeCount() const { return m_edges.size(); }
    void clear() { m_edges.clear(); }

private:
    REdge* newEdge() override;

    RColor* m_colour;
    uint8_t m_fillRule;
    EdgeRecordSource* m_source = nullptr;
    std::deque<REdge> m_edges;
};

}  // namespace render
