// Drawing a shape mesh through the GPU drawing context: the flattening tolerance from
// the drawing matrix, the vertex rebuild when it moves by more than a factor of four,
// the GPU copies of the vertices and of each fill path's triangles, the fills, then the
// strokes from the arrays (a translucent stroke as one single-coverage object, so it
// blends once where its own pieces overlap).

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "display/node/Scale9Mapping.h"
#include "render/gpu/draw/GLDrawContext.h"
#include "render/gpu/draw/GLVertexBuffer.h"
#include "render/gpu/draw/GridStrokePlacement.h"
#include "render/gpu/tess/FillTriangulation.h"
#include "render/gpu/tess/MeshMatrices.h"
#include "render/gpu/tess/ShapeMesh.h"
#include "render/gpu/tess/StrokeTessellation.h"
#include "render/gpu/tess/VertexBuild.h"

namespace render {

namespace {

constexpr GLenum kMeshOutOfMemory = 0x0505;

// The drain is the left operand, so the error queue is emptied even when the upload has already
// reported failure.
bool meshUploadFailed(GLDrawContext* context, bool uploaded) {
    return context->drainGLErrors() == kMeshOutOfMemory || !uploaded;
}

// The matrix taking `from`'s three corners to `to`'s; null when it is the identity.
const Zunder::MATRIX* meshCornerMapping(const Zunder::SPOINT from[3], const Zunder::SPOINT to[3],
                                        Zunder::MATRIX& out) {
    out.setTriangleMapping(from, to);
    return out.isIdentity() ? nullptr : &out;
}

// The bounds of the path's triangle vertices: floor of the minimum, ceiling of the
// maximum.
Zunder::SRECT meshFillBounds(const ShapeMesh& mesh, const FillPath& path) {
    Zunder::SRECT bounds;
    bounds.setEmpty();
    if (path.triangles.empty()) return Zunder::SRECT{0, 0, 0, 0};
    // Each limit starts at the opposite infinity, so the first vertex replaces all four.
    float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (uint16_t index : path.triangles) {
        const float x = mesh.vertices[2 * size_t{index}], y = mesh.vertices[2 * size_t{index} + 1];
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
    }
    // The rectangle's fields run xmin, xmax, ymin, ymax. Rounding outwards keeps every vertex
    // inside: x from 10.25 to 20.5 becomes 10 to 21.
    return Zunder::SRECT{int32_t(std::floor(minX)), int32_t(std::ceil(maxX)), int32_t(std::floor(minY)),
                         int32_t(std::ceil(maxY))};
}

}  // namespace

// Prepares the vertices and their buffers, then hands over to `drawFillPaths` and `drawStrokes`.
// An override fill replaces the style of every fill path and leaves the strokes out. The result
// speaks for the vertex build and the vertex and normal uploads; the two drawing steps return
// nothing, so a path they skip does not change it.
bool ShapeMesh::drawWithOverride(GLDrawContext* context, const DrawState& state,
                                 const coreplayer::Scale9Mapping* scale9, FillStyle* overrideFill) {
    if (!context || toleranceFloor < 1) return false;
    // A clip mask takes its shape from the fills alone, so strokes are left out while one is
    // written.
    const bool strokes = !overrideFill && hasLinePaths() && !context->writingClipMask;
    if ((fillPaths.empty() && !strokes) || edges.empty()) return true;

    float m[6];
    toFloatMatrix(state.matrix, m);
    const int32_t tolerance = meshTolerance(m[0], m[1], m[2], m[3], context->coordinateScale, toleranceFloor);
    bool rebuilt = false;
    // `cachedTolerance` changes only with a rebuild, so the comparison is with the tolerance the
    // vertices were built at, not the last frame's. A slow zoom therefore still adds up to a
    // rebuild.
    if (needsVertexBuild || meshToleranceMoved(cachedTolerance, tolerance)) {
        if (!buildVertices(*this, tolerance)) {
            markUnusable();
            releaseBuffers();
            return false;
        }
        cachedTolerance = tolerance;
        needsVertexBuild = false;
        rebuilt = true;
    }

    if (!clientMemory) {
        // The context can release a buffer's name while this mesh still holds the object. Such a
        // buffer ignores uploads and binds, so it is dropped and replaced below.
        if (vertexBuffer && !vertexBuffer->isValid()) vertexBuffer.reset();
        if (normalBuffer && !normalBuffer->isValid()) normalBuffer.reset();
        const bool wantNormals = hasLinePaths();
        // Vertices and normals are uploaded together: when either buffer is missing, both are
        // filled again from the arrays.
        if (rebuilt || !vertexBuffer || (wantNormals && !normalBuffer)) {
            if (!vertexBuffer) vertexBuffer = context->createVertexBuffer();
            if (wantNormals && !normalBuffer) normalBuffer = context->createVertexBuffer();
            const bool uploaded =
                vertexBuffer->uploadVertices(sizeof(float), 2, uint32_t(vertexCount()), vertices.data());
            if (meshUploadFailed(context, uploaded)) {
                // With the buffer gone, the next draw sees it missing and uploads again, although
                // no rebuild is due then.
                vertexBuffer.reset();
                return false;
            }
            if (wantNormals) {
                const bool normalsUploaded = normalBuffer->uploadVertices(
                    sizeof(float), 2, uint32_t(normals.size() / 2), normals.data());
                if (meshUploadFailed(context, normalsUploaded)) {
                    normalBuffer.reset();
                    return false;
                }
            }
        }
    }

    if (!fillPaths.empty()) drawFillPaths(context, state, scale9, overrideFill, rebuilt);
    if (strokes) drawStrokes(context, state, scale9, rebuilt, tolerance);
    return true;
}

// Draws the fill paths in order, each with its own index buffer over the shared vertices. A path
// without a style or triangles, or whose fill cannot be set up, is skipped and the rest go on.
void ShapeMesh::drawFillPaths(GLDrawContext* context, const DrawState& state,
                              const coreplayer::Scale9Mapping* scale9, FillStyle* overrideFill,
                              bool rebuilt) {
    // Index buffers are matched to fill paths by position, so the two lists must have the same
    // length.
    if (indexBuffers.size() != fillPaths.size()) indexBuffers.resize(fillPaths.size());
    for (size_t i = 0; i < fillPaths.size(); ++i) {
        FillPath& path = *fillPaths[i];
        FillStyle* style = overrideFill ? overrideFill : fillStyleAt(path.fillStyleIndex);
        if (!style) continue;
        std::unique_ptr<GLVertexBuffer>& indices = indexBuffers[i];
        // Triangles are indices into the vertex array, so rebuilt vertices make them and their GPU
        // copy stale. A path whose triangulation fails is left empty and is tried again at the
        // next draw.
        if (rebuilt || path.triangles.empty()) {
            if (!triangulate(path)) path.triangles.clear();
            indices.reset();
        }
        if (path.triangles.empty()) continue;
        if (!clientMemory) {
            if (indices && !indices->isValid()) indices.reset();
            if (!indices) {
                indices = context->createVertexBuffer();
                const bool uploaded =
                    indices->uploadIndices(uint32_t(path.triangles.size()), path.triangles.data());
                // A failed index upload ends the fills for this draw; the caller still goes on to
                // the strokes.
                if (meshUploadFailed(context, uploaded)) {
                    indices.reset();
                    return;
                }
            }
        }
        Zunder::MATRIX mapping;
        const Zunder::MATRIX* mappingUsed = nullptr;
        // The fill gets the affine map from where the drawing matrix puts the path's box to where
        // the grid puts it. Three corners are enough to fix such a map.
        if (scale9) {
            const Zunder::SRECT bounds = meshFillBounds(*this, path);
            Zunder::SPOINT through[3], onGrid[3];
            state.matrix.transformRectCorners(bounds, through[0], through[1], through[2]);
            scale9->mapRectCorners(bounds, onGrid[0], onGrid[1], onGrid[2]);
            mappingUsed = meshCornerMapping(through, onGrid, mapping);
        }
        if (!context->setupFill(&state, scale9, 0, style, nullptr, 0, mappingUsed)) continue;
        if (clientMemory)
            context->drawIndexed(vertices.data(), nullptr, path.triangles.data(),
                                 uint32_t(path.triangles.size()));
        else
            context->drawMesh(vertexBuffer.get(), indices.get());
    }
}

// Draws each line path as one-pixel lines or as triangles, depending on its width on the device.
// The main part comes from indices kept in the path; caps and miters that depend on the matrix are
// made anew for each draw.
void ShapeMesh::drawStrokes(GLDrawContext* context, const DrawState& state,
                            const coreplayer::Scale9Mapping* scale9, bool rebuilt, int32_t tolerance) {
    float m[6];
    toFloatMatrix(state.matrix, m);
    // A matrix that flattens the plane has no inverse, which the caps and miters need: (2, 1, 4,
    // 2) gives 2 * 2 - 1 * 4 = 0.
    if (m[0] * m[3] - m[1] * m[2] == 0) return;
    const StrokeMatrix matrix{m[0], m[1], m[2], m[3]};
    float inverted[6] = {m[0], m[1], m[2], m[3], 0, 0};
    invertFloatMatrix(inverted);
    const StrokeMatrix inverse{inverted[0], inverted[1], inverted[2], inverted[3]};
    // Under a grid, widths go through its outer matrices only.
    float widths[6] = {m[0], m[1], m[2], m[3], 0, 0};
    if (scale9) toFloatMatrix(scale9->lineMatrix(), widths);
    const StrokeMatrix widthMatrix{widths[0], widths[1], widths[2], widths[3]};
    // Under a grid each cell shapes the caps and miters in it, as it turns the normals.
    std::optional<GridStrokePlacement> grid;
    if (scale9) grid.emplace(*scale9);
    const float q = float(context->coordinateScale);
    // Declared outside the loop so that the paths share the allocated memory; each path clears
    // them before use.
    std::vector<float> extraVertices, extraNormals;
    std::vector<uint16_t> extraIndices;
    // The pass is opened once for all paths, so every style is checked for translucency before the
    // first one is drawn.
    bool stylesTranslucent = false;
    for (auto& slot : linePaths) {
        const LineStyle* style = slot ? lineStyleAt(slot->lineStyleIndex) : nullptr;
        if (style && style->fill && style->fill->translucent) stylesTranslucent = true;
    }
    const bool overlapFree = context->beginStrokePass(state, stylesTranslucent);
    for (auto& slot : linePaths) {
        if (!slot || slot->edges.empty()) continue;
        LinePath& path = *slot;
        LineStyle* style = lineStyleAt(path.lineStyleIndex);
        if (!style || !style->fill) continue;
        const StrokeParameters& stroke = style->stroke;
        const float scale = strokeWidthScale(stroke.scaleMode, widthMatrix, q);
        // The choice is made at every draw because it depends on the matrix: the same path can be
        // a hairline when zoomed out and triangles when zoomed in.
        const bool hairline = isHairline(scale, stroke.width, q);
        buildStroke(path, stroke, rebuilt, hairline, tolerance);
        const std::vector<uint16_t>& list = hairline ? path.hairlineIndices : path.triangleIndices;
        if (list.empty()) continue;

        Zunder::MATRIX mapping;
        const Zunder::MATRIX* mappingUsed = nullptr;
        if (scale9) {
            // The box holds the edges' end points only; the stroke's width is added after the
            // mapping.
            Zunder::SRECT anchors;
            anchors.setEmpty();
            for (uint16_t index : path.edges) {
                const ShapeEdge& edge = edges[index];
                Zunder::SRECT::includePoint(anchors, Zunder::SPOINT{edge.x0, edge.y0});
                Zunder::SRECT::includePoint(anchors, Zunder::SPOINT{edge.x1, edge.y1});
            }
            Zunder::SRECT through, onGrid;
            state.matrix.transformRect(anchors, through);
            scale9->mapRect(anchors, onGrid);
            // Both boxes grow by the same half width, cut to a whole number: a width of 25 adds 12
            // on each side. The width itself is thus not stretched by the grid.
            const int32_t grow = int32_t(stroke.width / 2);
            for (Zunder::SRECT* r : {&through, &onGrid}) {
                if (r->isEmpty()) continue;
                r->xmin -= grow;
                r->ymin -= grow;
                r->xmax += grow;
                r->ymax += grow;
                // A box whose sides have crossed is made empty instead of being passed on
                // reversed.
                if (r->xmin > r->xmax || r->ymin > r->ymax) r->setEmpty();
            }
            mapping.setRectMapping(through, onGrid, nullptr);
            if (!mapping.isIdentity()) mappingUsed = &mapping;
        }
        // Everything drawn until `endSingleCoverage`, the body as well as its caps and miters,
        // counts as one object.
        if (overlapFree) context->beginSingleCoverage();
        if (context->setupFill(&state, scale9, hairline ? 2 : 3, style->fill.get(), &stroke, 0,
                               mappingUsed)) {
            if (hairline) {
                context->drawLineIndices(vertices.data(), list.data(), uint32_t(list.size()));
            } else {
                // `normals` runs parallel to `vertices`, so one index picks both. Strokes read
                // these arrays even when the fills use GPU buffers.
                context->drawIndexed(vertices.data(), normals.data(), list.data(), uint32_t(list.size()));
                extraVertices.clear();
                extraNormals.clear();
                extraIndices.clear();
                // Under a grid the matrix differs from cell to cell, so the placement is asked
                // point by point; otherwise one matrix and its inverse serve the whole path.
                if (grid)
                    buildDeviceCapsAndMiters(path, stroke, *grid, extraVertices, extraNormals, extraIndices,
                                             scale);
                else
                    buildDeviceCapsAndMiters(path, stroke, matrix, inverse, extraVertices, extraNormals,
                                             extraIndices, scale);
                if (!extraIndices.empty())
                    context->drawIndexed(extraVertices.data(), extraNormals.data(), extraIndices.data(),
                                         uint32_t(extraIndices.size()));
            }
        }
        // Stands outside the `setupFill` test, so a coverage that was begun is also ended when the
        // fill could not be set up.
        if (overlapFree) context->endSingleCoverage();
    }
}

}  // namespace render
