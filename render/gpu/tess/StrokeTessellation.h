#pragma once
// Strokes of a shape mesh, built once in the shape's own coordinates (twips) for every
// scale. Each stroked edge's two copies in the mesh's vertex array (its points with
// normal N, then with -N) are joined into a strip of triangles; round caps and round
// joins are fans of vertices that sit on the path with fanned-out normals. The stroke
// vertex program moves every vertex by its normal, taken to device space, normalised
// and scaled by the device half width, so a zero normal leaves a vertex on the path.
//
// Round caps and joins are subdivided one level per factor 4 of the half width over the
// square root of the squared tolerance. Only the parts whose shape depends on the device
// width, square caps and miter extensions, are rebuilt at each draw, into small arrays
// of their own (`buildDeviceCapsAndMiters`). Thin strokes are drawn as lines between the
// path's own points instead (hairlines).
//
// Every vertex appended goes through the 16-bit index limit of the mesh
// (`ShapeMesh::kMaxVertices`): a cap or join that no longer fits is left out, and the
// stroke draws what it has.

#include <cstdint>
#include <vector>

#include "render/gpu/tess/StrokeParameters.h"

namespace render {

struct LinePath;

// The 2×2 part of a drawing matrix: x' = a·x + c·y, y' = b·x + d·y.
struct StrokeMatrix {
    float a = 1, b = 0, c = 0, d = 1;
};

// Fills the path's hairline indices (vertex pairs) or triangle indices (triples); round
// caps and joins append their vertices to the owner mesh. With `rebuild` both lists are
// emptied first; otherwise a list already filled for the requested mode is kept.
void buildStroke(LinePath& path, const StrokeParameters& stroke, bool rebuild, bool hairline,
                 int32_t squaredTolerance);

// Where a draw puts the shape's space, as the device parts of a stroke need it: the 2×2
// matrix that applies at a point (with its inverse), and the point of the shape's space
// that is drawn `deviceX`, `deviceY` away from where `x`, `y` is drawn. One matrix
// applies everywhere in a plain draw; under a scale-9 grid each cell has its own.
class StrokePlacement {
public:
    virtual ~StrokePlacement() = default;
    virtual void matrixAt(float x, float y, StrokeMatrix& matrix, StrokeMatrix& inverse) const = 0;
    virtual void offsetPoint(float x, float y, float deviceX, float deviceY, float& outX,
                             float& outY) const = 0;
};

// Appends the square caps and miter extensions of one draw: `vertices` and `normals`
// are (x, y) pairs in twips, `indices` triples into them. `matrix` is the draw's 2×2
// part and `inverse` its inverse; `deviceScale` maps the width to device units.
void buildDeviceCapsAndMiters(const LinePath& path, const StrokeParameters& stroke,
                              const StrokeMatrix& matrix, const StrokeMatrix& inverse,
                              std::vector<float>& vertices, std::vector<float>& normals,
                              std::vector<uint16_t>& indices, float deviceScale);
// The same through a placement: each cap and miter is shaped by the matrix at its
// point, and its far corners are put where the placement draws them.
void buildDeviceCapsAndMiters(const LinePath& path, const StrokeParameters& stroke,
                              const StrokePlacement& placement, std::vector<float>& vertices,
                              std::vector<float>& normals, std::vector<uint16_t>& indices, float deviceScale);

// The factor from stroke width to device width under a scale mode; `coordinateScale`
// is the drawing context's coordinate scale.
float strokeWidthScale(StrokeScaleMode scaleMode, const StrokeMatrix& matrix, float coordinateScale);

// A stroke whose device width is at most two coordinate units is drawn as lines.
inline bool isHairline(float widthScale, float width, float coordinateScale) {
    return widthScale * width <= 2 * coordinateScale;
}

}  // namespace render
