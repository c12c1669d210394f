/*
 * Projects a flat rectangle through a perspective camera and draws the result as a polygon with a
 * bitmap fill. project takes the corners through worldMatrix, clips them at the near plane,
 * projects them and clips them to the guard band. With store set it also keeps the vertices and a
 * pixel-to-texture mapping, which draw later turns into edges and a perspective fill, so a storing
 * project has to come before draw. The edges and the fill belong to the surface and are replaced
 * at each draw.
 */
#include "display/draw/Surface3D.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <new>

#include "display/draw/CachedSurface.h"
#include "display/draw/ProjectionParams.h"
#include "display/draw/RenderClipState.h"
#include "display/list/DisplayList.h"
#include "display/swf/EdgeCollector.h"
#include "player/core/CorePlayer.h"
#include "render/soft/fills/RColor.h"
#include "render/soft/raster/EdgeAllocator.h"
#include "render/soft/raster/REdge.h"
#include "render/soft/raster/RasterContext.h"

namespace coreplayer {

using Zunder::MATRIX3D;
using Zunder::SRECT;
using Zunder::Vector4;

namespace {

// Far beyond the guard band yet safe to round into an int32.
constexpr float kRoundingRange = 1073741824.0f;

float& coordinate(Vector4& v, int axis) {
    return axis == 0 ? v.x : axis == 1 ? v.y : axis == 2 ? v.z : v.w;
}

float coordinate(const Vector4& v, int axis) {
    return axis == 0 ? v.x : axis == 1 ? v.y : axis == 2 ? v.z : v.w;
}

// Clips against one plane by walking the edges a to b: a is kept if inside, and a crossing is
// added where the ends differ. The square (0,0), (10,0), (10,10), (0,10) held to x <= 4 gives
// (0,0), (4,0), (4,10), (0,10). `out` needs room for count + 2 vertices and must not be `in`,
// whose first vertex is read again for the last edge.
template <class Inside>
int clipPolygon(int axis, const Vector4* in, int count, Vector4* out, float limit, Inside inside) {
    int n = 0;
    const int capacity = count + 2;
    for (int i = 0; i < count && n < capacity; ++i) {
        const Vector4& a = in[i];
        const Vector4& b = in[(i + 1) % count];
        const bool aInside = inside(coordinate(a, axis)), bInside = inside(coordinate(b, axis));
        if (aInside) out[n++] = a;
        if (aInside == bInside || n >= capacity) continue;
        const float from = coordinate(a, axis), span = coordinate(b, axis) - from;
        // One end is inside and the other is not, so the span is not zero.
        const float t = std::fabs((limit - from) / span);
        Vector4 crossing{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z),
                         a.w + t * (b.w - a.w)};
        // Set exactly, since rounding in the interpolation could leave the vertex just outside the
        // limit.
        coordinate(crossing, axis) = limit;
        out[n++] = crossing;
    }
    return n;
}

// A float held inside the range lrintf can round into an int32; NaN reads 0.
int32_t roundedCoordinate(float v) {
    if (!(v == v)) return 0;
    return int32_t(lrintf(std::clamp(v, -kRoundingRange, kRoundingRange)));
}

void subtract(Vector4& out, const Vector4& a, const Vector4& b) {
    out = {a.x - b.x, a.y - b.y, a.z - b.z, 0.0f};
}

// A texture size counts for its 16.16 scale only between 2 and 32767 pixels.
double textureScale(int32_t size) {
    // One less than the size, so that 1 on the texture plane reaches the last texel: 256 gives 255
    // * 65536 = 16711680. The upper bound keeps the product within an int32; other sizes fall back
    // to 1.
    return size >= 2 && size <= 32767 ? double(size - 1) * 65536.0 : 1.0;
}

}  // namespace

// A vertex exactly on the limit counts as inside, here and in clipPolygonMax, so clipping again to
// the same limit changes nothing.
int clipPolygonMin(int axis, const Vector4* in, int count, Vector4* out, float limit) {
    return clipPolygon(axis, in, count, out, limit, [limit](float c) { return c >= limit; });
}

int clipPolygonMax(int axis, const Vector4* in, int count, Vector4* out, float limit) {
    return clipPolygon(axis, in, count, out, limit, [limit](float c) { return c <= limit; });
}

// Returns which guard-band sides the polygon crosses and widens the projection's depth range,
// which is not reset here and so gathers over calls. With no vertices, `out` is empty and the
// range is left alone.
uint32_t polygonBounds(const Vector4* vertices, int count, ProjectionParams& projection, SRECT& out) {
    out.setEmpty();
    if (count < 1) return 0;
    float xmin = vertices[0].x, xmax = vertices[0].x, ymin = vertices[0].y, ymax = vertices[0].y;
    for (int i = 0; i < count; ++i) {
        const Vector4& v = vertices[i];
        xmin = std::min(xmin, v.x);
        xmax = std::max(xmax, v.x);
        ymin = std::min(ymin, v.y);
        ymax = std::max(ymax, v.y);
        projection.minZ = std::min(projection.minZ, v.z);
        projection.maxZ = std::max(projection.maxZ, v.z);
    }
    const float band = Surface3D::kGuardBand;
    uint32_t outcode = 0;
    if (xmin < -band) outcode |= Surface3D::kBeyondLeft;
    if (xmax > band) outcode |= Surface3D::kBeyondRight;
    if (ymin < -band) outcode |= Surface3D::kBeyondTop;
    if (ymax > band) outcode |= Surface3D::kBeyondBottom;
    // Bounds are widened outwards to multiples of aaScale. With 4, a minimum of -5 becomes -8 and
    // a maximum of 13 becomes 16. The mask works only for powers of two; a scale below 1 is taken
    // as 1 and changes nothing.
    const int32_t aa = std::max(int32_t(projection.aaScale), 1);
    out.xmin = roundedCoordinate(xmin) & -aa;
    out.ymin = roundedCoordinate(ymin) & -aa;
    out.xmax = (roundedCoordinate(xmax) + aa - 1) & -aa;
    out.ymax = (roundedCoordinate(ymax) + aa - 1) & -aa;
    return outcode;
}

Surface3D::Surface3D(CachedSurface* owner) : surface(owner) {
    projectedRect.setEmpty();
    bounds3D.setEmpty();
}

Surface3D::~Surface3D() {
    releaseDrawing();
}

// Edges go back to the player's allocator and the fill is deleted. Both pointers are cleared, so a
// second call does nothing.
void Surface3D::releaseDrawing() {
    if (m_edges && surface && surface->player) surface->player->edgeAllocator.freeChain(m_edges);
    m_edges = nullptr;
    delete m_fill;
    m_fill = nullptr;
}

bool Surface3D::project(ProjectionParams* params, const SRECT& rect, SRECT& out, bool store,
                        int32_t textureWidth, int32_t textureHeight) {
    // Cleared before any test, so that a failed storing call leaves draw with no old polygon.
    if (store) vertexCount = 0;
    if (!params || rect.isEmpty() || rect.xmin >= rect.xmax || rect.ymin >= rect.ymax) {
        out.setEmpty();
        return false;
    }
    Vector4 corners[4];
    for (int i = 0; i < 4; ++i) {
        const Zunder::SPOINT corner = rect.getPoint(i);
        worldMatrix.transformPoint(corners[i], float(corner.x), float(corner.y), 0.0f);
    }
    if (store) {
        Vector4 u, v;
        // Corner 3 is the texture's origin: s runs from it to corner 2, t to corner 0. This uses
        // the whole, unclipped corners, because clipping would move the points the mapping rests
        // on.
        subtract(u, corners[2], corners[3]);
        subtract(v, corners[0], corners[3]);
        computeMapping(corners[3], u, v, textureWidth, textureHeight, *params);
    }
    // Room for the near plane and the four guard-band sides each adding a vertex.
    Vector4 polygon[kMaxVertices], clipped[kMaxVertices];
    // Comes before the projection, because points at or behind the eye have no usable perspective
    // divide.
    int count =
        clipPolygonMin(2, corners, 4, polygon, params->focalLength / ProjectionParams::kNearPlaneDivisor);
    if (count > 0) {
        for (int i = 0; i < count; ++i) {
            // The copy keeps the eye-space depth, which is put back into z afterwards because
            // polygonBounds gathers the depth range from it.
            Vector4 eye = polygon[i];
            params->screenMatrix.projectPointXY(polygon[i], eye.x, eye.y, eye.z);
            polygon[i].z = eye.z;
        }
        SRECT bounds;
        // Only the outcode is used from this call. Clipping only shrinks the polygon, so a side
        // not crossed now cannot be crossed after the others are clipped.
        const uint32_t outcode = polygonBounds(polygon, count, *params, bounds);
        const float band = kGuardBand;
        struct Side {
            uint32_t bit;
            int axis;
            bool lower;
            float limit;
        };
        const Side sides[] = {{kBeyondLeft, 0, true, -band},
                              {kBeyondRight, 0, false, band},
                              {kBeyondTop, 1, true, -band},
                              {kBeyondBottom, 1, false, band}};
        for (const Side& side : sides) {
            if (!(outcode & side.bit) || count < 1) continue;
            // Each side adds at most one vertex to a convex polygon.
            const int room = std::min(count, kMaxVertices - 2);
            count = side.lower ? clipPolygonMin(side.axis, polygon, room, clipped, side.limit)
                               : clipPolygonMax(side.axis, polygon, room, clipped, side.limit);
            std::copy(clipped, clipped + count, polygon);
        }
    }
    // Each clip keeps at most two vertices more than it was given, within the room left
    // for them: the polygon holds 0 to kMaxVertices vertices, which the clamp tells the
    // compiler too.
    assert(count >= 0 && count <= kMaxVertices);
    count = std::clamp(count, 0, int(kMaxVertices));
    if (store) {
        vertexCount = count;
        std::copy_n(polygon, count, vertices);
    }
    if (count > 0) {
        // Measured again, since clipping may have moved the edges. A polygon without width or
        // height after rounding gives false.
        polygonBounds(polygon, count, *params, out);
        if (out.xmin < out.xmax && out.ymin < out.ymax) return !out.isEmpty();
        out.setEmpty();
        return false;
    }
    // A polygon clipped away entirely is not a failure: the result is true with a zero rectangle,
    // and a storing call leaves vertexCount at 0.
    out = SRECT{0, 0, 0, 0};
    return true;
}

// Multiplies the inverse of the texture plane's matrix by the matrix of pixel rays. For a pixel
// (px, py, 1), row 0 over row 2 is u and row 1 over row 2 is v, in 16.16 texels. With u =
// (100,0,0), origin (0,0,500) and focal length 500, a ray at x = 50 gives s = 0.5, which for a
// width of 256 scales to 8355840, or texel 127.5.
void Surface3D::computeMapping(const Vector4& origin, const Vector4& u, const Vector4& v,
                               int32_t textureWidth, int32_t textureHeight, const ProjectionParams& params) {
    // The texture plane: eye point = s·u + t·v + origin for (s, t) in [0, 1]^2.
    const double m[3][3] = {{u.x, v.x, origin.x}, {u.y, v.y, origin.y}, {u.z, v.z, origin.z}};
    double adjugate[3][3];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            // Cyclic indices give each cofactor its sign, and swapping r and c gives the
            // transpose.
            const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            adjugate[r][c] = m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1];
        }
    }
    const double determinant = m[0][0] * adjugate[0][0] + m[0][1] * adjugate[1][0] + m[0][2] * adjugate[2][0];
    double scaleU = 1.0, scaleV = 1.0;
    // Zero means the plane passes through the eye or has no area. The adjugate then stays
    // undivided and the scales stay 1, which makes maxU and maxV 0.
    if (determinant != 0.0) {
        for (auto& row : adjugate)
            for (double& value : row) value /= determinant;
        scaleU = textureScale(textureWidth);
        scaleV = textureScale(textureHeight);
    }
    // A device pixel's eye ray: its AA point taken back through the stage-to-screen
    // matrix to stage AA units, about the centre, at the focal length.
    const MATRIX3D& toScreen = params.stageAAToScreen();
    const double a = toScreen.m[0], b = toScreen.m[1], c = toScreen.m[4], d = toScreen.m[5];
    const double tx = toScreen.m[12], ty = toScreen.m[13];
    double linear = a * d - b * c;
    // Stands in for a singular matrix, so that the inverse below does not divide by zero.
    if (linear == 0.0) linear = 1.0;
    const double ia = d / linear, ib = -b / linear, ic = -c / linear, id = a / linear;
    const double aa = params.aaScale;
    // ray = R · (px, py, 1)
    const double ray[3][3] = {{ia * aa, ic * aa, -(ia * tx + ic * ty) - params.scaledCentreX},
                              {ib * aa, id * aa, -(ib * tx + id * ty) - params.scaledCentreY},
                              {0.0, 0.0, params.focalLength}};
    // The last row is the divisor of the other two, so it takes no texture scale.
    const double scales[3] = {scaleU, scaleV, 1.0};
    for (int r = 0; r < 3; ++r) {
        for (int col = 0; col < 3; ++col) {
            double sum = 0.0;
            for (int k = 0; k < 3; ++k) sum += adjugate[r][k] * ray[k][col];
            mapping[r][col] = float(sum * scales[r]);
        }
    }
    // The highest 16.16 coordinate below the scale: 16711679 for a width of 256.
    maxU = int32_t(scaleU) - 1;
    maxV = int32_t(scaleV) - 1;
    pixelOffsetX = 0.0f;
}

// False means no texture, no player or no memory. Fewer than three vertices is a success with
// nothing drawn. The previous edges and fill go first, even if this call then fails.
bool Surface3D::draw(render::RasterContext& rasterizer, const RenderClipState& state, uintptr_t clip,
                     render::SBitmapCore* texture, bool smoothing) {
    releaseDrawing();
    if (!texture || !surface || !surface->player) return false;
    if (vertexCount < 3) return true;
    CorePlayer* player = surface->player;
    auto* fill = new (std::nothrow) render::RColor();
    if (!fill) return false;
    // Owned from here on, so the next releaseDrawing deletes it whatever follows.
    m_fill = fill;
    // The fill takes rows of four; the mapping has three columns and the fourth stays zero.
    float projectionRows[3][4] = {};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) projectionRows[r][c] = mapping[r][c];
    fill->setPerspectiveBitmap(&surface->compositeColorTransform, texture, projectionRows,
                               int32_t(lrintf(pixelOffsetX)), int32_t(lrintf(pixelOffsetY)), true, smoothing);
    fill->buildCache(&rasterizer);
    Zunder::SPOINT points[kMaxVertices];
    for (int i = 0; i < vertexCount; ++i)
        points[i] = {roundedCoordinate(vertices[i].x), roundedCoordinate(vertices[i].y)};
    DisplayList* list = surface->owner ? surface->owner : &player->displayList;
    // The collector builds its chain into m_edges, which makes this surface its owner.
    EdgeCollector collector(player, list, &m_edges);
    collector.fill0 = fill;
    collector.edgeKind = render::REdge::kEvenOdd;
    collector.order = fill->order;
    collector.addPolygon(points, vertexCount);
    // A polygon that yields no edges after rounding is not handed to the rasterizer, and the call
    // still succeeds.
    if (m_edges) rasterizer.addShape(m_edges, fill, clip, state.layers.count ? &state.layers : nullptr);
    return true;
}

// Moves only the kept vertices, for the next draw. Edges already built, the mapping and the pixel
// offsets stay as they are.
void Surface3D::translate(float dx, float dy) {
    for (int i = 0; i < vertexCount; ++i) {
        vertices[i].x += dx;
        vertices[i].y += dy;
    }
}

}  // namespace coreplayer
