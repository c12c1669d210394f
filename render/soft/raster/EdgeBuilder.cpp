/*
 * Supplies the records the splitter fills and chains the kept ones on request.
 */
#include "render/soft/raster/EdgeBuilder.h"

namespace render {

REdge* EdgeBuilder::newEdge() {
    REdge* edge = m_source ? m_source->takeRecord() : &m_edges.emplace_back();
    if (!edge) return nullptr;
    edge->colour1 = m_colour;
    edge->fillRule = m_fillRule;
    return edge;
}

REdge* EdgeBuilder::edges() {
    if (m_edges.empty()) return nullptr;
    // Growing a deque at its end leaves its elements in place, so these pointers stay valid.
    for (size_t i = 0; i + 1 < m_edges.size(); ++i) m_edges[i].next = &m_edges[i + 1];
    m_edges.back().next = nullptr;
    return &m_edges.front();
}

}  // namespace render
