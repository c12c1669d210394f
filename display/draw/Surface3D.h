#pragma once
// The projected drawing of a display object in 3D. The object's subtree is painted flat
// into its cached surface (twips to AA units at a uniform scale, its own 3D transform
// left out); the surface's rectangle is then carried into eye space by `worldMatrix`
// (the object's 3D transform after its ancestors' placement on the stage and the
// projection's eye translation, see ProjectionParams), clipped against the near plane
// z = focalLength / 20, projected onto the device, clipped to the guard band of
// +/-16382 AA units, and the polygon left is filled in the parent rasterizer with a
// perspective-correct bitmap fill of the surface's pixels.
//
// The mapping gives u, v and w as linear functions of a device pixel, so that u / w and
// v / w are the 16.16 texel the pixel shows. The same geometry answers which local point
// of the object a stage point lies over (`SObject::projectStagePoint`).
//
// Invariants:
// - verticesInGuardBand: every stored vertex lies within +/-16382 AA units in x and y,
//   so no edge built from them leaves the rasterizer's range.
// - fillLivesUntilNextDraw: the fill and edges handed to a rasterizer stay alive until
//   the next draw or the surface goes.

#include <cstdint>

#include "base/geom/MATRIX3D.h"
#include "base/geom/SRECT.h"

namespace render {
class RColor;
class RasterContext;
class SBitmapCore;
struct REdge;
}  // namespace render

namespace coreplayer {

class CachedSurface;
struct ProjectionParams;
struct RenderClipState;

class Surface3D {
public:
    static constexpr int kMaxVertices = 10;
    static constexpr float kGuardBand = 16382.0f;
    // Outcode bits of a polygon reaching past the guard band.
    static constexpr uint32_t kBeyondLeft = 1, kBeyondRight = 2, kBeyondTop = 4, kBeyondBottom = 8;

    explicit Surface3D(CachedSurface* owner);
    virtual ~Surface3D();
    Surface3D(const Surface3D&) = delete;
    Surface3D& operator=(const Surface3D&) = delete;

    // Projects the rectangle `rect` (twips of the flat surface) through `worldMatrix` and
    // `projection`: `out` becomes the bounds of what shows, AA units snapped outward to
    // whole pixels. With `store` the polygon and the mapping onto a texture of
    // `textureWidth` x `textureHeight` pixels are kept for `draw`. False without a
    // projection, for a rectangle without area and for a polygon without area; a
    // rectangle wholly behind the near plane gives (0, 0, 0, 0) and true.
    bool project(ProjectionParams* projection, const Zunder::SRECT& rect, Zunder::SRECT& out, bool store,
                 int32_t textureWidth = 0, int32_t textureHeight = 0);
    // Fills the stored polygon with `texture` through the mapping in `rasterizer`, clipped
    // by `clip` and inside the state's blend layers; false when there was nothing to draw
    // with.
    bool draw(render::RasterContext& rasterizer, const RenderClipState& state, uintptr_t clip,
              render::SBitmapCore* texture, bool smoothing);
    // Moves the stored polygon by (dx, dy) AA units.
    void translate(float dx, float dy);
    // The mapping of a texture whose top-left corner lies at eye point `origin` and
    // whose edges run along `u` (to the right) and `v` (downwards), through the
    // projection's eye rays of device pixels.
    void computeMapping(const Zunder::Vector4& origin, const Zunder::Vector4& u, const Zunder::Vector4& v,
                        int32_t textureWidth, int32_t textureHeight, const ProjectionParams& projection);
    void releaseDrawing();

    // The object's own 3D transform and its rotations and scales are its
    // SObjectTransform3D's; this is that transform placed in eye space.
    Zunder::MATRIX3D worldMatrix;
    Zunder::Vector4 vertices[kMaxVertices];
    int32_t vertexCount = 0;
    ProjectionParams* projection = nullptr;
    CachedSurface* surface;
    Zunder::SRECT projectedRect;
    Zunder::SRECT bounds3D;
    // Rows u, v, w of (device pixel x, y, 1).
    float mapping[3][3] = {};
    int32_t maxU = 0, maxV = 0;
    float pixelOffsetX = 0.0f, pixelOffsetY = 0.0f;

private:
    render::RColor* m_fill = nullptr;
    render::REdge* m_edges = nullptr;
};

// Sutherland-Hodgman clipping of the polygon `in` (`count` vertices) to coordinate
// `axis` (0 x, 1 y, 2 z) >= limit or <= limit; answers the vertex count of `out`, which
// holds room for count + 2 vertices.
int clipPolygonMin(int axis, const Zunder::Vector4* in, int count, Zunder::Vector4* out, float limit);
int clipPolygonMax(int axis, const Zunder::Vector4* in, int count, Zunder::Vector4* out, float limit);
// The bounds of the polygon rounded and snapped outward to multiples of the
// projection's AA scale, widening its z range; answers the guard-band outcode.
uint32_t polygonBounds(const Zunder::Vector4* vertices, int count, ProjectionParams& projection,
                       Zunder::SRECT& out);

}  // namespace coreplayer
