#include "render/soft/raster/EdgeBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace render {

using Zunder::SPOINT;

namespace {

SPOINT midpoint(SPOINT p, SPOINT q) { return SPOINT{(p.x + q.x) >> 1, (p.y + q.y) >> 1}; }

SPOINT lerpPoint(SPOINT p, SPOINT q, double t) {
    return SPOINT{int32_t(std::lround(p.x + (q.x - p.x) * t)), int32_t(std::lround(p.y + (q.y - p.y) * t))};
}

}  // namespace

REdge& EdgeBuilder::newEdge() {
    REdge& edge = m_edges.emplace_back();
    edge.colour1 = m_colour;
    edge.fillRule = m_fillRule;
    return edge;
}

REdge* EdgeBuilder::edges() {
    if (m_edges.empty()) return nullptr;
    for (size_t i = 0; i + 1 < m_edges.size(); ++i) m_edges[i].next = &m_edges[i + 1];
    m_edges.back().next = nullptr;
    return &m_edges.front();
}

void EdgeBuilder::addLine(SPOINT from, SPOINT to) {
    if (from.y == to.y) return;  // never crossed by a row
    REdge& edge = newEdge();
    if (from.y < to.y) {
        edge.setLine(from.x, from.y, to.x, to.y);
        edge.direction = 1;
    } else {
        edge.setLine(to.x, to.y, from.x, from.y);
        edge.direction = -1;
    }
}

// Splits at the y extremum when it lies inside the curve, so both parts are monotonic.
void EdgeBuilder::addCurve(SPOINT from, SPOINT control, SPOINT to) {
    const int64_t denominator = int64_t(from.y) - 2 * int64_t(control.y) + to.y;
    if (denominator != 0) {
        const double t = double(int64_t(from.y) - control.y) / double(denominator);
        if (t > 0 && t < 1) {
            const SPOINT first = lerpPoint(from, control, t);
            const SPOINT second = lerpPoint(control, to, t);
            SPOINT middle = lerpPoint(first, second, t);
            middle.y = int32_t(std::lround(double(from.y) + 2 * t * (control.y - from.y) + t * t * double(denominator)));
            addMonotonicCurve(from, SPOINT{first.x, middle.y}, middle);
            addMonotonicCurve(middle, SPOINT{second.x, middle.y}, to);
            return;
        }
    }
    addMonotonicCurve(from, control, to);
}

void EdgeBuilder::addMonotonicCurve(SPOINT from, SPOINT control, SPOINT to) {
    if (from.y == to.y) return;
    if (std::abs(to.y - from.y) > kMaxCurveRows) {
        const SPOINT first = midpoint(from, control), second = midpoint(control, to);
        const SPOINT middle = midpoint(first, second);
        addMonotonicCurve(from, first, middle);
        addMonotonicCurve(middle, second, to);
        return;
    }
    // Keep the control point inside the curve's y range, as monotonic pieces have it.
    control.y = std::clamp(control.y, std::min(from.y, to.y), std::max(from.y, to.y));
    REdge& edge = newEdge();
    edge.isLine = 0;
    if (from.y < to.y) {
        edge.x1 = from.x, edge.y1 = from.y, edge.x2 = to.x, edge.y2 = to.y;
        edge.direction = 1;
    } else {
        edge.x1 = to.x, edge.y1 = to.y, edge.x2 = from.x, edge.y2 = from.y;
        edge.direction = -1;
    }
    edge.cx = control.x, edge.cy = control.y;
}

}  // namespace render
