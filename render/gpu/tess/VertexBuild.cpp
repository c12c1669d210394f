#include "render/gpu/tess/VertexBuild.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "render/gpu/tess/CurveGeometry.h"
#include "render/gpu/tess/FillPath.h"
#include "render/gpu/tess/ShapeEdge.h"
#include "render/gpu/tess/ShapeMesh.h"

namespace render {

namespace {

int32_t saturatingStep(int32_t x, int32_t step) {
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{x} + step, INT32_MIN, INT32_MAX));
}

// Appends the vertex and normal arrays of one mesh. The count is checked after each
// trapezoid and each edge, so an index handed out always fits 16 bits.
class MeshVertexBuilder {
public:
    MeshVertexBuilder(ShapeMesh& mesh, float squaredTolerance)
        : m_mesh(mesh), m_tolerance(squaredTolerance), m_withNormals(mesh.hasLinePaths()) {}

    bool run() {
        m_mesh.vertices.clear();
        m_mesh.normals.clear();
        for (auto& path : m_mesh.fillPaths)
            if (!addCorners(*path)) return false;
        if (m_withNormals) m_mesh.normals.assign(m_mesh.vertices.size(), 0.0f);
        for (ShapeEdge& edge : m_mesh.edges)
            if (!addEdge(edge)) return false;
        return true;
    }

private:
    bool full() const { return m_mesh.vertexCount() > ShapeMesh::kMaxVertices; }

    // The lower and upper corner at one end of a chain. A crossing is placed at its
    // truncated x, where its two edges have not crossed yet, so a chain that starts (or
    // ends) there has its upper edge below its lower one. Both corners then become the
    // point of the flatter edge, which lies within that edge's rise over one twip of the
    // crossing, so the chain's polygon stays simple instead of folding across the fill.
    void addCornerPair(const ShapeEdge& lower, const ShapeEdge& upper, int32_t x, int32_t towards) {
        float lowerY = yAtXFloat(lower, x), upperY = yAtXFloat(upper, x);
        if (upperY > lowerY) {
            const float lowerRise = std::fabs(yAtXFloat(lower, towards) - lowerY);
            const float upperRise = std::fabs(yAtXFloat(upper, towards) - upperY);
            lowerY = upperY = lowerRise <= upperRise ? lowerY : upperY;
        }
        m_mesh.vertices.insert(m_mesh.vertices.end(), {float(x), lowerY, float(x), upperY});
    }

    bool addCorners(FillPath& path) {
        const auto& edges = m_mesh.edges;
        for (Trapezoid& t : path.trapezoids) {
            t.vertexIndex = Trapezoid::kNoVertex;
            if (t.lowerEdge >= edges.size() || t.upperEdge >= edges.size()) return false;
            if (t.previous == -1) {
                t.vertexIndex = static_cast<uint16_t>(m_mesh.vertexCount());
                addCornerPair(edges[t.lowerEdge], edges[t.upperEdge], t.xLeft, saturatingStep(t.xLeft, 1));
            }
            if (t.next == -1) {
                if (t.vertexIndex == Trapezoid::kNoVertex)
                    t.vertexIndex = static_cast<uint16_t>(m_mesh.vertexCount());
                addCornerPair(edges[t.lowerEdge], edges[t.upperEdge], t.xRight, saturatingStep(t.xRight, -1));
            }
            if (full()) return false;
        }
        return true;
    }

    void append(const float* points, const float* normals, int floats, float normalSign) {
        m_mesh.vertices.insert(m_mesh.vertices.end(), points, points + floats);
        if (!m_withNormals) return;
        if (!normals) {
            m_mesh.normals.resize(m_mesh.vertices.size(), 0.0f);
            return;
        }
        for (int i = 0; i < floats; ++i) m_mesh.normals.push_back(normalSign * normals[i]);
    }

    bool addEdge(ShapeEdge& edge) {
        edge.firstVertex = static_cast<uint32_t>(m_mesh.vertexCount());
        int floats = 0;
        if (m_withNormals && edge.has(ShapeEdge::kStroked)) {
            floats = flattenWithNormals(edge, m_points, m_normals, kFlattenDepth, m_tolerance);
            append(m_points, m_normals, floats, 1.0f);
            append(m_points, m_normals, floats, -1.0f);
        } else {
            floats = flatten(edge, m_points, kFlattenDepth, m_tolerance);
            append(m_points, nullptr, floats, 1.0f);
        }
        edge.pointCount = static_cast<uint16_t>(floats / 2);
        return !full();
    }

    ShapeMesh& m_mesh;
    float m_tolerance;
    bool m_withNormals;
    float m_points[2 * kMaxFlattenedPoints];
    float m_normals[2 * kMaxFlattenedPoints];
};

}  // namespace

bool buildVertices(ShapeMesh& mesh, int32_t squaredTolerance) {
    try {
        if (MeshVertexBuilder(mesh, float(squaredTolerance)).run()) return true;
    } catch (const std::bad_alloc&) {
    }
    mesh.vertices.clear();
    mesh.vertices.shrink_to_fit();
    mesh.normals.clear();
    mesh.normals.shrink_to_fit();
    return false;
}

}  // namespace render
