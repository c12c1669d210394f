/*
 * Turns a line path into triangles in two stages. The first appends edge strips, round caps and
 * join wedges to the mesh's own arrays, where they are reused until the vertices are rebuilt; it
 * relies on the edges having been flattened already. The second produces square caps and miter
 * tips for one draw, because their shape depends on the drawing matrix. In both, a vertex is a
 * point with a normal that tells which way the stroke's width moves it, and a zero normal marks a
 * point that is already in place. Both stages share the same cap and join normals.
 */
#include "render/gpu/tess/StrokeTessellation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/geom/CoordinateUnits.h"
#include "render/gpu/tess/LinePath.h"
#include "render/gpu/tess/ShapeEdge.h"
#include "render/gpu/tess/ShapeMesh.h"

namespace render {

namespace {

// Quarterings of a half width are bounded: a 16-bit twip width needs at most 8 levels
// at the finest tolerance, and a larger width is not subdivided further.
constexpr int kMaxRoundLevels = 10;
// Normal products below this count as parallel (a straight continuation or a turn back).
constexpr float kParallelCross = 0.0001f;

struct StrokeVector {
    float x = 0, y = 0;
};

StrokeVector operator+(StrokeVector a, StrokeVector b) {
    return {a.x + b.x, a.y + b.y};
}
StrokeVector operator-(StrokeVector a) {
    return {-a.x, -a.y};
}
StrokeVector operator*(StrokeVector a, float s) {
    return {a.x * s, a.y * s};
}
float strokeDot(StrokeVector a, StrokeVector b) {
    return a.x * b.x + a.y * b.y;
}
// Positive when b lies on the +y side of a = (1, 0): (1, 0) × (0, 1) = 1. The join code reads the
// turning side from this sign.
float strokeCross(StrokeVector a, StrokeVector b) {
    return a.x * b.y - a.y * b.x;
}
// The vector scaled to `length`; false for a zero or non-finite vector.
bool scaleStrokeVector(StrokeVector& v, float length) {
    float current = std::hypot(v.x, v.y);
    // The negated comparison also rejects NaN, which a plain `current <= 0` would let through.
    if (!(current > 0) || !std::isfinite(current)) return false;
    v = v * (length / current);
    return true;
}
bool isFiniteStrokeVector(StrokeVector v) {
    return std::isfinite(v.x) && std::isfinite(v.y);
}

// M·v and M^T·v of a 2×2 matrix.
StrokeVector applyStrokeMatrix(const StrokeMatrix& m, StrokeVector v) {
    return {m.a * v.x + m.c * v.y, m.b * v.x + m.d * v.y};
}
StrokeVector applyTransposedStrokeMatrix(const StrokeMatrix& m, StrokeVector v) {
    return {m.a * v.x + m.b * v.y, m.c * v.x + m.d * v.y};
}

// The drawing-order ends of a stroked edge and the normals its caps use: the start S
// faces away from Q (the end of a straight edge, the control of a curve), the end E
// away from Q' (the start, or the control).
struct EdgeCaps {
    int64_t startX, startY, endX, endY;
    int64_t startNormalX, startNormalY, endNormalX, endNormalY;
};

// For a straight edge drawn from (0, 0) to (10, 0) the start normal is (0, 10) and the end normal
// (0, -10). In both cases (-ny, nx) points out of the stroke, here (-10, 0) and (10, 0), and the
// cap builders rely on that. Differences are taken in 64 bits because two 32-bit coordinates can
// lie further apart than 32 bits hold. A curve whose control coincides with an end gets a zero
// normal there, and no cap is built from it.
EdgeCaps capsOf(const ShapeEdge& edge) {
    EdgeCaps caps{};
    const bool reversed = edge.reversed();
    caps.startX = reversed ? edge.x1 : edge.x0;
    caps.startY = reversed ? edge.y1 : edge.y0;
    caps.endX = reversed ? edge.x0 : edge.x1;
    caps.endY = reversed ? edge.y0 : edge.y1;
    const int64_t towardsEndX = edge.straight() ? caps.endX : edge.cx;
    const int64_t towardsEndY = edge.straight() ? caps.endY : edge.cy;
    const int64_t towardsStartX = edge.straight() ? caps.startX : edge.cx;
    const int64_t towardsStartY = edge.straight() ? caps.startY : edge.cy;
    caps.startNormalX = caps.startY - towardsEndY;
    caps.startNormalY = towardsEndX - caps.startX;
    caps.endNormalX = caps.endY - towardsStartY;
    caps.endNormalY = towardsStartX - caps.endX;
    return caps;
}

// The two normals of a join (A, P, B) on its outer side, and their cross product.
struct JoinNormals {
    StrokeVector first, second;
    float cross = 0;
};

// For A (0, 0), P (10, 0), B (10, 10) the raw normals are (0, 10) and (-10, 0) with cross 100, so
// they lie on the inner side. Negating and swapping them gives (10, 0) and (0, -10), which face
// the outer corner. The pair returned therefore never has a positive cross product, which the
// round and cut joins depend on; the `cross` field keeps the value from before the swap, so use
// only its magnitude.
JoinNormals joinNormalsOf(const int32_t* join) {
    const int64_t ax = join[0], ay = join[1], px = join[2], py = join[3], bx = join[4], by = join[5];
    JoinNormals n;
    n.first = {float(ay - py), float(px - ax)};
    n.second = {float(py - by), float(bx - px)};
    n.cross = strokeCross(n.first, n.second);
    if (n.cross > 0) {
        StrokeVector first = n.first;
        n.first = -n.second;
        n.second = -first;
    }
    return n;
}

// Appends the model-space stroke of one line path to its mesh's arrays.
class LinePathTessellator {
public:
    LinePathTessellator(LinePath& path, ShapeMesh& mesh, const StrokeParameters& stroke,
                        int32_t squaredTolerance)
        : m_path(path),
          m_mesh(mesh),
          m_stroke(stroke),
          m_halfWidth(stroke.width * 0.5f),
          m_tolerance(float(squaredTolerance)) {
        // Vertices are appended to both arrays together, so they must start at equal length;
        // missing normals are filled with zeros.
        if (m_mesh.normals.size() != m_mesh.vertices.size())
            m_mesh.normals.resize(m_mesh.vertices.size(), 0.0f);
    }

    // Hairlines have no width, so they take only the lines along the edges. For wide strokes the
    // joins of every style get a wedge here; a miter's tip is added per draw on top of it.
    void build(bool hairline) {
        const bool roundCaps = m_stroke.startCap == StrokeCap::Round || m_stroke.endCap == StrokeCap::Round;
        for (uint16_t edgeIndex : m_path.edges) {
            if (edgeIndex >= m_mesh.edges.size()) continue;
            const ShapeEdge& edge = m_mesh.edges[edgeIndex];
            addStrip(edge, hairline);
            if (!hairline && roundCaps) addRoundCaps(edge);
        }
        if (hairline) return;
        for (size_t i = 0; i + 6 <= m_path.joins.size(); i += 6) addJoin(&m_path.joins[i]);
    }

private:
    bool addVertex(StrokeVector point, StrokeVector normal, uint16_t& index) {
        // At the limit nothing is appended and `index` stays unset, so callers must give up the
        // piece they are building. Vertices it had already added stay in the arrays without a
        // triangle.
        if (m_mesh.vertexCount() >= ShapeMesh::kMaxVertices) return false;
        index = static_cast<uint16_t>(m_mesh.vertexCount());
        m_mesh.vertices.push_back(point.x);
        m_mesh.vertices.push_back(point.y);
        m_mesh.normals.push_back(normal.x);
        m_mesh.normals.push_back(normal.y);
        return true;
    }
    StrokeVector normalOf(uint16_t vertex) const {
        return {m_mesh.normals[2 * size_t{vertex}], m_mesh.normals[2 * size_t{vertex} + 1]};
    }
    void addTriangle(uint16_t a, uint16_t b, uint16_t c) {
        m_path.triangleIndices.insert(m_path.triangleIndices.end(), {a, b, c});
    }

    // Levels of halving that bring `length` within the tolerance, one per factor 4.
    int quarterings(float length) const {
        int levels = 0;
        // Halving an arc's angle cuts its distance from the chord to about a quarter, hence the
        // factor. The tolerance is squared, so the length is squared for the comparison: 40
        // against 4 goes 40, 10, 2.5, 0.625 and gives 3 levels.
        while (length * length > m_tolerance && levels < kMaxRoundLevels) {
            length *= 0.25f;
            ++levels;
        }
        return levels;
    }

    // The strip between the edge's two copies, or the lines along its points.
    void addStrip(const ShapeEdge& edge, bool hairline) {
        const uint32_t n = edge.pointCount;
        const size_t v = edge.firstVertex;
        // An edge holds n points for one side followed by n for the other. One with fewer than two
        // points, or whose run does not lie wholly within the vertex array, is skipped.
        if (n < 2 || v + 2 * size_t{n} > m_mesh.vertexCount()) return;
        for (uint32_t i = 0; i + 1 < n; ++i) {
            const auto at = [v](size_t offset) { return static_cast<uint16_t>(v + offset); };
            if (hairline) {
                m_path.hairlineIndices.insert(m_path.hairlineIndices.end(), {at(i), at(i + 1)});
            } else {
                // Point i on one side faces point i + n on the other. With n = 3 the first quad is
                // split into (0, 1, 3) and (1, 4, 3), counted from the edge's first vertex.
                addTriangle(at(i), at(i + 1), at(i + n));
                addTriangle(at(i + 1), at(i + 1 + n), at(i + n));
            }
        }
    }

    void addRoundCaps(const ShapeEdge& edge) {
        const EdgeCaps caps = capsOf(edge);
        if (edge.has(ShapeEdge::kSubpathStart) && m_stroke.startCap == StrokeCap::Round)
            addRoundCap(caps.startX, caps.startY, caps.startNormalX, caps.startNormalY);
        if (edge.has(ShapeEdge::kSubpathEnd) && m_stroke.endCap == StrokeCap::Round)
            addRoundCap(caps.endX, caps.endY, caps.endNormalX, caps.endNormalY);
    }

    // A half disc at P: the triangle of the normals N, -N and the outward tangent, with
    // both quarter arcs subdivided.
    void addRoundCap(int64_t px, int64_t py, int64_t nx, int64_t ny) {
        // A zero normal gives no direction for the cap to face.
        if (nx == 0 && ny == 0) return;
        const StrokeVector point{float(px), float(py)}, normal{float(nx), float(ny)};
        uint16_t side, other, tip;
        if (!addVertex(point, normal, side) || !addVertex(point, -normal, other) ||
            !addVertex(point, {-normal.y, normal.x}, tip))
            return;
        addTriangle(side, other, tip);
        // The triangle alone is close enough at this size; `quarterings` would return 0 levels as
        // well.
        if (m_halfWidth * m_halfWidth <= m_tolerance) return;
        const int levels = quarterings(m_halfWidth);
        subdivide(side, tip, point, levels);
        subdivide(other, tip, point, levels);
    }

    // Fills the arc between two vertices at P with a vertex on their mean normal.
    void subdivide(uint16_t i, uint16_t j, StrokeVector point, int levels) {
        if (levels <= 0) return;
        uint16_t middle;
        if (!addVertex(point, (normalOf(i) + normalOf(j)) * 0.5f, middle)) return;
        addTriangle(i, j, middle);
        subdivide(i, middle, point, levels - 1);
        subdivide(j, middle, point, levels - 1);
    }

    // The bevel wedge on the outer side of a join, rounded for round joins. A path that
    // turns straight back on itself gets a round cap there with round joins, nothing
    // otherwise.
    void addJoin(const int32_t* join) {
        JoinNormals n = joinNormalsOf(join);
        const StrokeVector point{float(join[2]), float(join[3])};
        const bool roundJoin = m_stroke.join == StrokeJoin::Round;
        // The normals are still whole-number differences here, so a cross product below the
        // threshold is exactly 0. A straight continuation has a positive dot product and passes
        // on, adding a wedge without area.
        if (std::fabs(n.cross) < kParallelCross && strokeDot(n.first, n.second) < 0) {
            if (roundJoin)
                addRoundCap(join[2], join[3], int64_t{join[3]} - join[5], int64_t{join[4]} - join[2]);
            return;
        }
        const bool rounded = roundJoin && m_halfWidth * m_halfWidth >= m_tolerance;
        // The program normalises every normal; the wedge of a round join stores unit
        // normals so the arc's mean normals split its angle evenly.
        if (rounded && !(scaleStrokeVector(n.first, 1) && scaleStrokeVector(n.second, 1))) return;
        uint16_t centre, first, second;
        if (!addVertex(point, {}, centre) || !addVertex(point, n.first, first) ||
            !addVertex(point, n.second, second))
            return;
        // The finished shape for bevel joins, for the base of a miter, and for round joins too
        // small to show an arc.
        addTriangle(centre, first, second);
        if (!rounded) return;
        const float d = strokeDot(n.first, n.second);
        // The dot product of unit normals is the cosine of the turn, so this branch takes turns a
        // little over 90° and more. Their mean normal shrinks towards zero as they become
        // opposite, so the middle is taken as the perpendicular of first - second instead. It
        // points to the outer side because the pair never has a positive cross product, and it
        // needs unit normals to fall on the bisector.
        if (d < -0.01f) {
            const StrokeVector middleNormal{(n.first.y - n.second.y) * 0.5f, (n.second.x - n.first.x) * 0.5f};
            uint16_t middle;
            if (!addVertex(point, middleNormal, middle)) return;
            addTriangle(first, second, middle);
            const int levels = quarterings(m_halfWidth);
            subdivide(first, middle, point, levels);
            subdivide(second, middle, point, levels);
        } else {
            // A gentler turn needs fewer levels: with half width 40 and tolerance 4, a right angle
            // (d = 0) gives 3 levels, while d = 0.9 leaves a length of about 4 and gives 1.
            subdivide(first, second, point, quarterings((1 - d) * m_halfWidth));
        }
    }

    LinePath& m_path;
    ShapeMesh& m_mesh;
    const StrokeParameters& m_stroke;
    float m_halfWidth;
    float m_tolerance;
};

// The per-draw arrays of square caps and miters, with the same index limit as a mesh.
class DeviceStrokeParts {
public:
    DeviceStrokeParts(std::vector<float>& vertices, std::vector<float>& normals,
                      std::vector<uint16_t>& indices)
        : m_vertices(vertices), m_normals(normals), m_indices(indices) {}

    // Room for `count` more vertices; their first index.
    bool reserve(size_t count, uint16_t& first) const {
        const size_t size = m_vertices.size() / 2;
        if (size + count > ShapeMesh::kMaxVertices) return false;
        first = static_cast<uint16_t>(size);
        return true;
    }
    void add(StrokeVector point, StrokeVector normal) {
        m_vertices.insert(m_vertices.end(), {point.x, point.y});
        m_normals.insert(m_normals.end(), {normal.x, normal.y});
    }
    void triangle(int a, int b, int c) {
        m_indices.insert(m_indices.end(), {uint16_t(a), uint16_t(b), uint16_t(c)});
    }

private:
    std::vector<float>& m_vertices;
    std::vector<float>& m_normals;
    std::vector<uint16_t>& m_indices;
};

}  // namespace

// `rebuild` must be set whenever the mesh's vertices were flattened again, since the stored
// indices refer to the old ones. Both lists are then dropped, but only the one for the current
// mode is filled. A later draw in the other mode finds its list empty and builds it against the
// same vertices, after which both are reused.
void buildStroke(LinePath& path, const StrokeParameters& stroke, bool rebuild, bool hairline,
                 int32_t squaredTolerance) {
    if (rebuild) {
        path.hairlineIndices.clear();
        path.triangleIndices.clear();
    } else if (!(hairline ? path.hairlineIndices : path.triangleIndices).empty()) {
        return;
    }
    if (!path.owner) return;
    LinePathTessellator(path, *path.owner, stroke, squaredTolerance).build(hairline);
}

namespace {

// One matrix for the whole draw.
class MatrixStrokePlacement final : public StrokePlacement {
public:
    MatrixStrokePlacement(const StrokeMatrix& matrix, const StrokeMatrix& inverse)
        : m_matrix(matrix), m_inverse(inverse) {}

    void matrixAt(float, float, StrokeMatrix& matrix, StrokeMatrix& inverse) const override {
        matrix = m_matrix;
        inverse = m_inverse;
    }
    void offsetPoint(float x, float y, float deviceX, float deviceY, float& outX,
                     float& outY) const override {
        // The device offset is taken back through the inverse, so that drawing with the matrix
        // moves the point by just that offset. With a scale of 2, a device offset of 10 becomes 5
        // here.
        const StrokeVector offset = applyStrokeMatrix(m_inverse, {deviceX, deviceY});
        outX = x + offset.x;
        outY = y + offset.y;
    }

private:
    StrokeMatrix m_matrix, m_inverse;
};

}  // namespace

void buildDeviceCapsAndMiters(const LinePath& path, const StrokeParameters& stroke,
                              const StrokeMatrix& matrix, const StrokeMatrix& inverse,
                              std::vector<float>& vertices, std::vector<float>& normals,
                              std::vector<uint16_t>& indices, float deviceScale) {
    buildDeviceCapsAndMiters(path, stroke, MatrixStrokePlacement(matrix, inverse), vertices, normals, indices,
                             deviceScale);
}

// Appends to the three arrays without clearing them; indices continue from the vertices already
// there. Pieces that do not fit under the vertex limit or come out non-finite are left out one by
// one, and the rest are still built.
void buildDeviceCapsAndMiters(const LinePath& path, const StrokeParameters& stroke,
                              const StrokePlacement& placement, std::vector<float>& vertices,
                              std::vector<float>& normals, std::vector<uint16_t>& indices,
                              float deviceScale) {
    if (!path.owner) return;
    const ShapeMesh& mesh = *path.owner;
    // The half width never falls below half a device unit: width 20 at scale 0.01 gives 0.1, which
    // is raised to 0.5.
    const float halfWidth = std::max(stroke.width * 0.5f * deviceScale, 0.5f);
    DeviceStrokeParts parts(vertices, normals, indices);
    // The point drawn `offset` (device units) away from `point`.
    auto placed = [&](StrokeVector point, StrokeVector offset) {
        StrokeVector out;
        placement.offsetPoint(point.x, point.y, offset.x, offset.y, out.x, out.y);
        return out;
    };

    // A square cap extends the stroke by the device half width beyond its end.
    auto squareCap = [&](int64_t px, int64_t py, int64_t nx, int64_t ny) {
        const StrokeVector point{float(px), float(py)}, normal{float(nx), float(ny)};
        StrokeMatrix matrix, inverse;
        placement.matrixAt(point.x, point.y, matrix, inverse);
        // This is the matrix applied to (-ny, nx), the outward direction at the end. Scaling it
        // after the transform gives the cap its length in device units even under a skewed or
        // uneven matrix; a direction the matrix collapses to zero yields no cap.
        StrokeVector tangent{normal.x * matrix.c - normal.y * matrix.a,
                             normal.x * matrix.d - normal.y * matrix.b};
        if (!scaleStrokeVector(tangent, halfWidth)) return;
        const StrokeVector end = placed(point, tangent);
        uint16_t v;
        if (!isFiniteStrokeVector(end) || !parts.reserve(4, v)) return;
        // Two corners at the path's end and two at the extended end, spread to either side by the
        // normal and its negative.
        parts.add(point, normal);
        parts.add(point, -normal);
        parts.add(end, normal);
        parts.add(end, -normal);
        parts.triangle(v, v + 1, v + 2);
        parts.triangle(v + 1, v + 2, v + 3);
    };
    const bool squareStart = stroke.startCap == StrokeCap::Square,
               squareEnd = stroke.endCap == StrokeCap::Square;
    if (squareStart || squareEnd) {
        for (uint16_t edgeIndex : path.edges) {
            if (edgeIndex >= mesh.edges.size()) continue;
            const ShapeEdge& edge = mesh.edges[edgeIndex];
            const EdgeCaps caps = capsOf(edge);
            if (squareStart && edge.has(ShapeEdge::kSubpathStart) && (caps.startNormalX || caps.startNormalY))
                squareCap(caps.startX, caps.startY, caps.startNormalX, caps.startNormalY);
            if (squareEnd && edge.has(ShapeEdge::kSubpathEnd) && (caps.endNormalX || caps.endNormalY))
                squareCap(caps.endX, caps.endY, caps.endNormalX, caps.endNormalY);
        }
    }

    if (stroke.join != StrokeJoin::Miter) return;
    const float limit = stroke.miterLimit;
    for (size_t i = 0; i + 6 <= path.joins.size(); i += 6) {
        const int32_t* join = &path.joins[i];
        const JoinNormals n = joinNormalsOf(join);
        // A straight continuation or a turn straight back has no corner to extend.
        if (std::fabs(n.cross) < kParallelCross) continue;
        const StrokeVector point{float(join[2]), float(join[3])};
        StrokeMatrix matrix, inverse;
        placement.matrixAt(point.x, point.y, matrix, inverse);
        // Normals go through the transposed inverse so that they stay perpendicular to the
        // transformed segments; the matrix itself would tilt them under uneven scale or skew.
        StrokeVector first = applyTransposedStrokeMatrix(inverse, n.first),
                     second = applyTransposedStrokeMatrix(inverse, n.second);
        if (!scaleStrokeVector(first, halfWidth) || !scaleStrokeVector(second, halfWidth)) continue;
        StrokeVector bisector = first + second;
        if (!scaleStrokeVector(bisector, 1)) continue;
        // With t the angle between a normal and the bisector, `along` is half width × cos t and
        // `ratio` is 1 / cos t, the miter's length in half widths. A right angle at half width 10
        // gives 7.07 and 1.414, so the tip lies 14.14 from the joint.
        const float along = std::fabs(strokeDot(second, bisector));
        const float ratio = halfWidth / along;
        if (!std::isfinite(ratio)) continue;
        if (ratio <= limit) {
            const StrokeVector tip = placed(point, bisector * (ratio * halfWidth));
            uint16_t v;
            if (!isFiniteStrokeVector(tip) || !parts.reserve(3, v)) continue;
            parts.add(point, n.first);
            parts.add(point, n.second);
            // The tip has a zero normal because its whole offset is already in its position; the
            // other two corners are still moved out by the stroke's width.
            parts.add(tip, {});
            parts.triangle(v, v + 1, v + 2);
            continue;
        }
        // Cut flat at limit × half width from the joint, across the bisector.
        const float cutDistance = halfWidth * limit;
        // Half the length of the cut, found from how far the tip sticks out beyond it and the
        // slope of the miter's sides. For a right angle at half width 10 with limit 1.2 the cut
        // lies 12 from the joint, the slope factor is 1 and the spread is (1.414 - 1.2) × 10 =
        // 2.14.
        const float spread = (along / std::fabs(strokeCross(second, bisector))) * (ratio - limit) * halfWidth;
        const StrokeVector across{-bisector.y, bisector.x};
        const StrokeVector cutCentre = bisector * cutDistance;
        const StrokeVector cut1 = placed(point, cutCentre + across * spread);
        const StrokeVector cut2 = placed(point, cutCentre + across * -spread);
        uint16_t v;
        if (!isFiniteStrokeVector(cut1) || !isFiniteStrokeVector(cut2) || !parts.reserve(4, v)) continue;
        parts.add(point, n.first);
        parts.add(point, n.second);
        parts.add(cut1, {});
        parts.add(cut2, {});
        parts.triangle(v, v + 1, v + 2);
        // The second triangle must start from the corner on the same side as `cut2`, or the two
        // would overlap and leave a gap. `cut2` is on the negative side of the bisector in device
        // space and, back in the path's space, stays there unless the matrix mirrors. The second
        // normal is on the negative side too, so the corner is v + 1 without mirroring and v with
        // it.
        const bool secondSide = strokeCross(applyStrokeMatrix(inverse, cutCentre),
                                            applyStrokeMatrix(inverse, cutCentre + across * -spread)) < 0;
        parts.triangle(secondSide ? v + 1 : v, v + 2, v + 3);
    }
}

// Returns the factor from stroke width to device width. The single-axis modes return a signed sum
// of one output axis, and None ignores the matrix, so the width does not follow its scale.
float strokeWidthScale(StrokeScaleMode scaleMode, const StrokeMatrix& matrix, float coordinateScale) {
    switch (scaleMode) {
        case StrokeScaleMode::Horizontal:
            return matrix.a + matrix.c;
        case StrokeScaleMode::Vertical:
            return matrix.b + matrix.d;
        case StrokeScaleMode::None:
            return coordinateScale * coreplayer::kPixelsPerTwipFloat;
        case StrokeScaleMode::Normal:
        default:
            // The length of the transformed vector (1, 1) over √2: a uniform scale of 2 gives
            // hypot(2, 2) × 0.7071 = 2, and adding a quarter turn leaves it at 2. A mode value
            // outside the enum is treated the same way.
            return std::hypot(matrix.a + matrix.c, matrix.b + matrix.d) * 0.70710677f;
    }
}

}  // namespace render
