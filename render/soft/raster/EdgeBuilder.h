#pragma once
// Turns the outline of one shape into REdge records the rasterizer takes: every curve
// is split where its y direction changes and halved while it spans more than 256
// sub-rows, so each edge runs downward and needs at most 512 curve steps; an edge that
// ran upward is stored reversed with direction -1. The display list owns this in the
// full player; the rasterizer core keeps this small form of it so that shapes can be
// built without the player.

#include <cstddef>
#include <cstdint>
#include <deque>

#include "base/geom/CURVE.h"
#include "base/geom/SPOINT.h"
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

class EdgeBuilder {
public:
    static constexpr int32_t kMaxCurveRows = 256;

    EdgeBuilder(RColor* colour, uint8_t fillRule) : m_colour(colour), m_fillRule(fillRule) {}
    EdgeBuilder(const EdgeBuilder&) = delete;
    EdgeBuilder& operator=(const EdgeBuilder&) = delete;
    virtual ~EdgeBuilder() = default;

    void setColour(RColor* colour) { m_colour = colour; }
    void setFillRule(uint8_t fillRule) { m_fillRule = fillRule; }
    uint8_t fillRule() const { return m_fillRule; }

    void addLine(Zunder::SPOINT from, Zunder::SPOINT to);
    void addCurve(Zunder::SPOINT from, Zunder::SPOINT control, Zunder::SPOINT to);
    void addCurve(const Zunder::CURVE& curve) {
        if (curve.isLine) addLine(curve.anchor1, curve.anchor2); else addCurve(curve.anchor1, curve.control, curve.anchor2);
    }

    // The chain of every edge built so far (linked in order), or null.
    REdge* edges();
    size_t edgeCount() const { return m_edges.size(); }
    void clear() { m_edges.clear(); }

private:
    void addMonotonicCurve(Zunder::SPOINT from, Zunder::SPOINT control, Zunder::SPOINT to);
    REdge& newEdge();

    RColor* m_colour;
    uint8_t m_fillRule;
    std::deque<REdge> m_edges;
};

}  // namespace render
