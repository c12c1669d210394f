/*
 * Turns a Rectangle's double slots into integer edges, either rounding the summed edges or
 * rounding position and size separately.
 */
#include "api/geom/RectangleObject.h"

#include <algorithm>
#include <cmath>

namespace Quenvar {

namespace {

int32_t roundedEdge(double edge) {
    // std::clamp lets NaN through, and rounding NaN to an integer has no defined result, so it is
    // handled first.
    if (std::isnan(edge)) return 0;
    return int32_t(
        std::lrint(std::clamp(edge, -RectangleObject::kLargestEdge, RectangleObject::kLargestEdge)));
}

}  // namespace

RectangleObject::RectangleObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}

Zunder::SRECT RectangleObject::toSRECT() const {
    const double right = m_slots.x + m_slots.width;
    const double bottom = m_slots.y + m_slots.height;
    Zunder::SRECT edges;
    edges.xmin = roundedEdge(m_slots.x);
    edges.xmax = roundedEdge(right);
    edges.ymin = roundedEdge(m_slots.y);
    edges.ymax = roundedEdge(bottom);
    return edges;
}

Zunder::SRECT RectangleObject::toSRECTRoundingEachValue() const {
    Zunder::SRECT edges;
    edges.xmin = roundedEdge(m_slots.x);
    // With x and width both 0.4 this gives 0, where toSRECT rounds 0.8 to 1. Two values at the
    // limit sum to 2147483646, which still fits 32 bits.
    edges.xmax = edges.xmin + roundedEdge(m_slots.width);
    edges.ymin = roundedEdge(m_slots.y);
    edges.ymax = edges.ymin + roundedEdge(m_slots.height);
    return edges;
}

}  // namespace Quenvar
