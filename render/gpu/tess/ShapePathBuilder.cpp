#include "render/gpu/tess/ShapePathBuilder.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "render/gpu/tess/CurveGeometry.h"
#include "render/gpu/tess/FillSweep.h"
#include "render/gpu/tess/ShapeMesh.h"

namespace render {

namespace {

// A split piece is split again only when rounding left its control just outside its
// anchors; past this depth what is left is taken as straight.
constexpr int kMaxSplitDepth = 8;
// Room reserved by a line path's first join: twelve joins of six integers.
constexpr size_t kFirstJoinReserve = 72;

bool outsideAnchors(int32_t control, int32_t a, int32_t b) {
    return control < std::min(a, b) || control > std::max(a, b);
}

}  // namespace

ShapePathBuilder::ShapePathBuilder() = default;
ShapePathBuilder::~ShapePathBuilder() = default;

void ShapePathBuilder::begin(uint32_t fillStyleCount, uint32_t lineStyleCount) {
    m_mesh = std::make_unique<ShapeMesh>();
    m_mesh->fillPaths.reserve(size_t{std::min(fillStyleCount, ShapeMesh::kMaxLineStyleIndex)} + 1);
    m_mesh->linePaths.resize(size_t{std::min(lineStyleCount, ShapeMesh::kMaxLineStyleIndex)} + 1);
    m_mesh->clientMemory = m_clientMemoryMeshes;
    m_fill0 = m_fill1 = m_line = 0;
    m_fill0Path = m_fill1Path = nullptr;
    m_linePath = nullptr;
    m_current = m_subpathStart = m_subpathSecond = Point{};
    m_pendingStart = m_pendingPrevious = Point{};
    m_noPending = true;
    m_edgeFlags = ShapeEdge::kSubpathStart;
    m_fillCount =
        fillStyleCount == std::numeric_limits<uint32_t>::max() ? fillStyleCount : fillStyleCount + 1;
    m_subpathFirstEdge = 0;
}

std::unique_ptr<ShapeMesh> ShapePathBuilder::end() {
    if (!m_mesh) return nullptr;
    closeSubpath();
    // An unusable mesh is never drawn, so its paths are not swept; a path whose sweep
    // fails keeps no trapezoids and draws nothing.
    if (m_mesh->isUsable())
        for (auto& path : m_mesh->fillPaths) sweep(*path);
    m_mesh->needsVertexBuild = true;
    m_mesh->trim();
    m_fill0Path = m_fill1Path = nullptr;
    m_linePath = nullptr;
    return std::move(m_mesh);
}

void ShapePathBuilder::applyFillSelection(uint32_t& index, bool& evenOdd) {
    if (m_singleFillMode && index != 0) index = 1;
    if (m_fillRuleOverride) evenOdd = m_overrideEvenOdd;
}

FillPath* ShapePathBuilder::selectFillPath(FillPath* current, uint32_t index, bool evenOdd) {
    if (index == 0) return nullptr;
    if (current && current->fillStyleIndex == index) return current;
    return m_mesh->fillPathFor(index, evenOdd);
}

void ShapePathBuilder::setFill0(uint32_t index, bool evenOdd) {
    selectFill(m_fill0, m_fill0Path, index, evenOdd);
}

void ShapePathBuilder::setFill1(uint32_t index, bool evenOdd) {
    selectFill(m_fill1, m_fill1Path, index, evenOdd);
}

// A fill change ends the subpath, so strokes get caps at the point of the change.
void ShapePathBuilder::selectFill(uint32_t& fill, FillPath*& path, uint32_t index, bool evenOdd) {
    if (!m_mesh) return;
    applyFillSelection(index, evenOdd);
    closeSubpath();
    m_subpathStart = m_current;
    if (index == m_fillCount && index != std::numeric_limits<uint32_t>::max()) m_fillCount = index + 1;
    fill = index;
    path = selectFillPath(path, index, evenOdd);
}

void ShapePathBuilder::setLine(uint32_t index) {
    if (!m_mesh) return;
    if (index != 0 && m_singleFillMode) return;
    closeSubpath();
    m_subpathStart = m_current;
    m_line = index;
    m_linePath = index == 0 ? nullptr : m_mesh->linePathFor(index);
}

void ShapePathBuilder::setFillRuleOverride(bool on, bool evenOdd) {
    m_fillRuleOverride = on;
    m_overrideEvenOdd = evenOdd;
}

void ShapePathBuilder::moveTo(int32_t x, int32_t y) {
    if (!m_mesh) return;
    closeSubpath();
    m_current = m_subpathStart = Point{x, y};
}

void ShapePathBuilder::lineTo(int32_t x, int32_t y) {
    if (!m_mesh) return;
    Point to{x, y};
    if (to == m_current) return;
    beginSegment(to);
    m_pendingPrevious = m_current;
    m_pendingIsStraight = true;
    m_noPending = false;
    m_current = to;
}

void ShapePathBuilder::curveTo(int32_t cx, int32_t cy, int32_t x, int32_t y) {
    if (!m_mesh) return;
    Point control{cx, cy}, to{x, y};
    if (control == m_current || control == to) {
        lineTo(x, y);
        return;
    }
    beginSegment(control);
    m_pendingStart = m_current;
    m_pendingPrevious = control;
    m_pendingIsStraight = false;
    m_noPending = false;
    m_current = to;
}

// A new segment leaves the pen at the current point towards `secondPoint` (the end of a
// line, the control of a curve): the pending segment is emitted and joined to it.
void ShapePathBuilder::beginSegment(Point secondPoint) {
    if (m_noPending) {
        m_subpathSecond = secondPoint;
        return;
    }
    emitPending();
    m_edgeFlags = 0;
    if (m_linePath) recordJoin(m_pendingPrevious, m_current, secondPoint);
}

// Ends the subpath: a stroked one that is back at its start is closed with a join
// there, an open one marks its last edge with the subpath end.
void ShapePathBuilder::closeSubpath() {
    if (!m_noPending) {
        if (m_linePath) {
            if (m_current == m_subpathStart) {
                clearStartMarkOfClosedSubpath();
                recordJoin(m_pendingPrevious, m_current, m_subpathSecond);
            } else {
                m_edgeFlags |= ShapeEdge::kSubpathEnd;
            }
        }
        emitPending();
    }
    m_edgeFlags = ShapeEdge::kSubpathStart;
    m_noPending = true;
}

// The start mark sits on the pending segment when it is the subpath's only one, else on
// the latest edge of this subpath that still has it; edges of earlier subpaths keep theirs.
void ShapePathBuilder::clearStartMarkOfClosedSubpath() {
    if (m_edgeFlags & ShapeEdge::kSubpathStart) {
        m_edgeFlags &= ~ShapeEdge::kSubpathStart;
        return;
    }
    auto& lineEdges = m_linePath->edges;
    for (auto it = lineEdges.rbegin(); it != lineEdges.rend() && *it >= m_subpathFirstEdge; ++it) {
        ShapeEdge& edge = m_mesh->edges[*it];
        if (edge.has(ShapeEdge::kSubpathStart)) {
            edge.set(ShapeEdge::kSubpathStart, false);
            return;
        }
    }
}

void ShapePathBuilder::recordJoin(Point previous, Point joint, Point next) {
    auto& joins = m_linePath->joins;
    if (joins.empty()) joins.reserve(kFirstJoinReserve);
    joins.insert(joins.end(), {previous.x, previous.y, joint.x, joint.y, next.x, next.y});
}

void ShapePathBuilder::emitPending() {
    ShapeEdge edge;
    edge.x1 = m_current.x;
    edge.y1 = m_current.y;
    edge.cx = m_pendingPrevious.x;
    edge.cy = m_pendingPrevious.y;
    if (m_pendingIsStraight) {
        edge.x0 = m_pendingPrevious.x;
        edge.y0 = m_pendingPrevious.y;
        edge.flags = m_edgeFlags | ShapeEdge::kStraight;
    } else {
        edge.x0 = m_pendingStart.x;
        edge.y0 = m_pendingStart.y;
        edge.flags = m_edgeFlags;
    }
    if (m_edgeFlags & ShapeEdge::kSubpathStart) m_subpathFirstEdge = m_mesh->edges.size();
    addEdge(edge, 0);
}

// Orients the edge, splits a curve at its x or y extreme until every piece is
// monotone, and files the pieces in drawing order.
void ShapePathBuilder::addEdge(ShapeEdge edge, int splitDepth) {
    orient(edge);
    if (!edge.straight()) edge.set(ShapeEdge::kStraight, isStraight(edge));
    if (!edge.straight()) {
        bool outsideX = outsideAnchors(edge.cx, edge.x0, edge.x1);
        bool outsideY = outsideAnchors(edge.cy, edge.y0, edge.y1);
        if ((outsideX || outsideY) && splitDepth >= kMaxSplitDepth) {
            edge.flags |= ShapeEdge::kStraight;
        } else if (outsideX || outsideY) {
            ShapeEdge second;
            bool reversed = edge.reversed();
            bool split = outsideX ? splitAtXExtreme(edge, second) : splitAtYExtreme(edge, second);
            if (!split) {
                addEdge(edge, splitDepth + 1);
            } else if (!reversed) {
                addEdge(edge, splitDepth + 1);
                addEdge(second, splitDepth + 1);
            } else {
                addEdge(second, splitDepth + 1);
                addEdge(edge, splitDepth + 1);
            }
            return;
        }
    }
    if (edge.x0 == edge.x1 && edge.y0 == edge.y1) return;
    if (m_mesh->edges.size() >= ShapeMesh::kMaxEdges) {
        m_mesh->markUnusable();
        return;
    }
    auto index = static_cast<uint16_t>(m_mesh->edges.size());
    if (m_fill0Path != m_fill1Path) {
        if (m_fill0Path) m_fill0Path->edges.push_back(index);
        if (m_fill1Path) m_fill1Path->edges.push_back(index);
    }
    if (m_linePath) {
        edge.flags |= ShapeEdge::kStroked;
        m_linePath->edges.push_back(index);
    }
    m_mesh->edges.push_back(edge);
}

}  // namespace render
