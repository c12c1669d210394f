#include "render/gpu/tess/FillTriangulation.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "render/gpu/tess/FillPath.h"
#include "render/gpu/tess/ShapeEdge.h"
#include "render/gpu/tess/ShapeMesh.h"

namespace render {

namespace {

constexpr size_t kInitialChainRoom = 1000;
constexpr size_t kInitialPendingRoom = 128;

enum ChainSide : uint8_t { kLowerChain = 0, kUpperChain = 1 };

// A vertex of the monotone polygon: its position in one of the two boundary chains.
struct ChainVertex {
    uint32_t position = 0;
    ChainSide side = kLowerChain;
    bool operator==(const ChainVertex&) const = default;
};

class ChainTriangulator {
public:
    ChainTriangulator(FillPath& path, const ShapeMesh& mesh) : m_path(path), m_mesh(mesh) {
        m_chains[kLowerChain].reserve(kInitialChainRoom);
        m_chains[kUpperChain].reserve(kInitialChainRoom);
        m_pending.reserve(kInitialPendingRoom);
    }

    void run() {
        m_path.triangles.reserve(2 * m_path.trapezoids.size());
        for (const Trapezoid& t : m_path.trapezoids)
            if (t.previous == -1 && t.vertexIndex != Trapezoid::kNoVertex) triangulateChain(t);
    }

private:
    float x(uint16_t vertex) const { return m_mesh.vertices[2 * size_t{vertex}]; }
    float y(uint16_t vertex) const { return m_mesh.vertices[2 * size_t{vertex} + 1]; }
    bool isVertex(size_t vertex) const { return vertex < m_mesh.vertexCount(); }

    std::vector<uint16_t>& chain(ChainSide side) { return m_chains[side]; }
    uint16_t vertexOf(ChainVertex v) const { return m_chains[v.side][v.position]; }

    void emit(uint16_t a, uint16_t b, uint16_t c) {
        m_path.triangles.push_back(a);
        m_path.triangles.push_back(b);
        m_path.triangles.push_back(c);
    }

    // Appends the edge's flattened vertices that lie right of the chain's start corner
    // (x greater, or x equal and y greater), up to the end of the edge.
    void appendEdgeRightOf(ChainSide side, uint32_t edgeIndex, uint16_t corner) {
        if (edgeIndex >= m_mesh.edges.size()) return;
        const ShapeEdge& edge = m_mesh.edges[edgeIndex];
        const float cornerX = x(corner), cornerY = y(corner);
        for (uint32_t i = 0; i < edge.pointCount; ++i) {
            size_t vertex = size_t{edge.firstVertex} + i;
            if (!isVertex(vertex)) return;
            float vx = x(uint16_t(vertex)), vy = y(uint16_t(vertex));
            if (vx > cornerX || (vx == cornerX && vy > cornerY)) chain(side).push_back(uint16_t(vertex));
        }
    }

    // Drops the chain's vertices at or past the end corner.
    void trimPast(ChainSide side, uint16_t endCorner) {
        auto& vertices = chain(side);
        const float endX = x(endCorner), endY = y(endCorner);
        while (!vertices.empty()) {
            uint16_t last = vertices.back();
            if (x(last) > endX || (x(last) == endX && y(last) >= endY))
                vertices.pop_back();
            else
                break;
        }
    }

    void triangulateChain(const Trapezoid& first) {
        auto& lower = chain(kLowerChain);
        auto& upper = chain(kUpperChain);
        lower.clear();
        upper.clear();
        const uint16_t lowerStart = first.vertexIndex;
        const uint16_t upperStart = uint16_t(first.vertexIndex + 1);
        if (!isVertex(size_t{first.vertexIndex} + 1)) return;
        lower.push_back(lowerStart);
        upper.push_back(upperStart);
        appendEdgeRightOf(kLowerChain, first.lowerEdge, lowerStart);
        appendEdgeRightOf(kUpperChain, first.upperEdge, upperStart);

        // Walk to the chain's last trapezoid; the links come from the sweep, but a
        // chain is never longer than the path's trapezoid list.
        const Trapezoid* last = &first;
        const auto& trapezoids = m_path.trapezoids;
        for (size_t steps = 0; last->next != -1 && steps < trapezoids.size(); ++steps) {
            if (size_t(last->next) >= trapezoids.size()) break;
            const Trapezoid& next = trapezoids[size_t(last->next)];
            if (next.lowerEdge != last->lowerEdge) appendEdgeRightOf(kLowerChain, next.lowerEdge, lowerStart);
            if (next.upperEdge != last->upperEdge) appendEdgeRightOf(kUpperChain, next.upperEdge, upperStart);
            last = &next;
        }

        const bool single = last->previous == -1;
        const size_t lowerEnd = size_t{last->vertexIndex} + (single ? 2 : 0);
        if (last->vertexIndex == Trapezoid::kNoVertex || !isVertex(lowerEnd + 1)) return;
        const uint16_t lowerEndCorner = uint16_t(lowerEnd), upperEndCorner = uint16_t(lowerEnd + 1);
        trimPast(kLowerChain, lowerEndCorner);
        trimPast(kUpperChain, upperEndCorner);
        lower.push_back(lowerEndCorner);
        upper.push_back(upperEndCorner);

        triangulateMonotone();
        fillEndGap(last->upperEdge, upperEndCorner, kUpperChain);
        fillEndGap(last->lowerEdge, lowerEndCorner, kLowerChain);
    }

    // Where the chain ends inside an edge, its boundary closes with the chord from the
    // edge's last flattened vertex a left of the end corner e; the triangle (a, e, a + 1)
    // covers the sliver between that chord and the edge's segment, on the side where it
    // lies inside the fill.
    void fillEndGap(uint32_t edgeIndex, uint16_t corner, ChainSide side) {
        if (edgeIndex >= m_mesh.edges.size()) return;
        const ShapeEdge& edge = m_mesh.edges[edgeIndex];
        const float cornerX = x(corner);
        if (!(float(edge.x1) > cornerX) || edge.pointCount < 2) return;
        size_t a = 0;
        bool found = false;
        for (uint32_t i = 0; i + 1 < edge.pointCount; ++i) {
            size_t vertex = size_t{edge.firstVertex} + i;
            if (!isVertex(vertex + 1)) return;
            if (x(uint16_t(vertex)) <= cornerX) {
                a = vertex;
                found = true;
            }
        }
        if (!found) return;
        const uint16_t va = uint16_t(a), vb = uint16_t(a + 1), ve = chain(side).back();
        const float ax = x(va) - x(ve), ay = y(va) - y(ve), bx = x(vb) - x(ve), by = y(vb) - y(ve);
        const bool turnsInward = ax * by <= bx * ay;
        if (turnsInward == (side == kLowerChain)) emit(va, ve, vb);
    }

    bool isLastOfChain(ChainVertex v) const { return v.position + 1 == m_chains[v.side].size(); }

    // Whether v closes a polygon side with the stacked vertex s: it follows s in the same
    // chain, both start their chains, or both end them.
    bool adjacent(ChainVertex v, ChainVertex s) const {
        if (v.side == s.side) return v.position == s.position + 1;
        if (v.position == 0 && s.position == 0) return true;
        return isLastOfChain(v) && isLastOfChain(s);
    }

    // Takes the next vertex of the merge of both chains by x. On equal x the upper
    // chain goes first unless the top of the pending stack is a lower-chain vertex.
    ChainVertex takeNext(uint32_t next[2]) {
        const auto& lower = chain(kLowerChain);
        const auto& upper = chain(kUpperChain);
        ChainSide side;
        if (next[kLowerChain] >= lower.size()) {
            side = kUpperChain;
        } else if (next[kUpperChain] >= upper.size()) {
            side = kLowerChain;
        } else {
            float lowerX = x(lower[next[kLowerChain]]), upperX = x(upper[next[kUpperChain]]);
            if (upperX != lowerX)
                side = upperX < lowerX ? kUpperChain : kLowerChain;
            else
                side =
                    m_pending.size() < 2 || m_pending.back().side == kUpperChain ? kUpperChain : kLowerChain;
        }
        return ChainVertex{next[side]++, side};
    }

    // The stack keeps the vertices still waiting for a triangle, a reflex run of one
    // chain above its bottom entry. A vertex of the other chain fans over the whole
    // run; one of the same chain cuts off the top while the turn is convex.
    void triangulateMonotone() {
        const auto& lower = chain(kLowerChain);
        const auto& upper = chain(kUpperChain);
        if (lower.empty() || upper.empty() || lower.size() + upper.size() < 3) return;
        const size_t total = lower.size() + upper.size();
        uint32_t next[2] = {0, 0};
        m_pending.clear();
        m_pending.push_back(takeNext(next));
        m_pending.push_back(takeNext(next));
        ChainVertex v = m_pending.back();
        for (size_t taken = 2; taken < total; ++taken) {
            v = takeNext(next);
            if (m_pending.size() == 2 && m_pending[1].position == 0 && m_pending[0].side == v.side &&
                x(vertexOf(m_pending[0])) == x(vertexOf(m_pending[1])))
                std::swap(m_pending[0], m_pending[1]);
            const bool byTop = adjacent(v, m_pending.back());
            const bool byBottom = adjacent(v, m_pending.front());
            if (byTop && byBottom) break;
            if (byTop) {
                cutConvexTurns(v);
                m_pending.push_back(v);
            } else if (byBottom) {
                fanOver(v);
                ChainVertex top = m_pending.back();
                m_pending.clear();
                m_pending.push_back(top);
                m_pending.push_back(v);
            }
        }
        fanOver(v);
    }

    // Triangles (v, s[i], s[i + 1]) over consecutive stacked pairs, v itself left out.
    void fanOver(ChainVertex v) {
        const uint16_t apex = vertexOf(v);
        for (size_t i = 0; i + 1 < m_pending.size(); ++i) {
            if (m_pending[i] == v || m_pending[i + 1] == v) continue;
            emit(apex, vertexOf(m_pending[i]), vertexOf(m_pending[i + 1]));
        }
    }

    void cutConvexTurns(ChainVertex v) {
        const uint16_t vi = vertexOf(v);
        const float vx = x(vi), vy = y(vi);
        while (m_pending.size() >= 2) {
            const uint16_t a = vertexOf(m_pending[m_pending.size() - 2]);
            const uint16_t b = vertexOf(m_pending.back());
            const float ax = x(a), ay = y(a), bx = x(b), by = y(b);
            if (v.side == kUpperChain) {
                if (!((vx - ax) * (by - ay) <= (bx - ax) * (vy - ay))) break;
                emit(vi, a, b);
            } else {
                if (!((ax - vx) * (by - vy) <= (bx - vx) * (ay - vy))) break;
                emit(a, vi, b);
            }
            m_pending.pop_back();
        }
    }

    FillPath& m_path;
    const ShapeMesh& m_mesh;
    std::vector<uint16_t> m_chains[2];
    std::vector<ChainVertex> m_pending;
};

// A chain's first and last sides are vertical. Where chains on the other side of such a
// line end or start between its two corners, their corners lie on the side, and unless
// the side passes through them the rasterizer can leave pixels uncovered along it
// (vertices transformed apart from the side that holds them in exact arithmetic). Each
// triangle with a vertical side is split at the path's vertices strictly inside it.
void splitAtVerticalJunctions(FillPath& path, const ShapeMesh& mesh) {
    std::vector<uint16_t>& triangles = path.triangles;
    auto x = [&](uint16_t v) { return mesh.vertices[2 * size_t{v}]; };
    auto y = [&](uint16_t v) { return mesh.vertices[2 * size_t{v} + 1]; };
    auto before = [&](uint16_t a, uint16_t b) { return x(a) < x(b) || (x(a) == x(b) && y(a) < y(b)); };
    // One vertex of each position the triangles use, ordered by x, then y.
    std::vector<uint16_t> used(triangles.begin(), triangles.end());
    std::sort(used.begin(), used.end(), before);
    used.erase(std::unique(used.begin(), used.end(),
                           [&](uint16_t a, uint16_t b) { return x(a) == x(b) && y(a) == y(b); }),
               used.end());
    std::vector<uint16_t> inside;
    const size_t count = triangles.size() - triangles.size() % 3;
    for (size_t t = 0; t < count; t += 3) {
        for (int side = 0; side < 3; ++side) {
            const uint16_t a = triangles[t + side], b = triangles[t + (side + 1) % 3];
            const uint16_t c = triangles[t + (side + 2) % 3];
            if (x(a) != x(b) || y(a) == y(b) || x(c) == x(a)) continue;
            const bool downward = y(a) < y(b);
            const uint16_t low = downward ? a : b, high = downward ? b : a;
            auto from = std::upper_bound(used.begin(), used.end(), low, before);
            auto to = std::lower_bound(from, used.end(), high, before);
            if (from == to) break;
            inside.assign(from, to);
            if (!downward) std::reverse(inside.begin(), inside.end());
            // (a, v1, c), (v1, v2, c), ..., (vk, b, c): the triangle's winding kept.
            triangles[t + 0] = a;
            triangles[t + 1] = inside[0];
            triangles[t + 2] = c;
            uint16_t previous = inside[0];
            for (size_t i = 1; i <= inside.size(); ++i) {
                const uint16_t next = i < inside.size() ? inside[i] : b;
                triangles.push_back(previous);
                triangles.push_back(next);
                triangles.push_back(c);
                previous = next;
            }
            break;
        }
    }
}

}  // namespace

bool triangulate(FillPath& path) {
    path.triangles.clear();
    if (path.trapezoids.empty()) return true;
    if (!path.owner) return false;
    try {
        ChainTriangulator(path, *path.owner).run();
        splitAtVerticalJunctions(path, *path.owner);
        return true;
    } catch (const std::bad_alloc&) {
    }
    path.triangles.clear();
    path.triangles.shrink_to_fit();
    return false;
}

}  // namespace render
