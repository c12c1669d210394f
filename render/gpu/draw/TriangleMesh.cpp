/*
 * Turns a caller's triangle list into a mesh that owns its data, and draws that mesh with its
 * bitmap fill. buildTriangleMesh checks the indices, packs each vertex into five floats and copies
 * the fill's settings, so the mesh does not need the record's arrays afterwards. Depending on the
 * vertex count it keeps 16-bit indices or writes the corners of the triangles out in full.
 * drawWithOverride hands the packed arrays to the context, going through a mapped copy when there
 * is a scale-9 grid.
 */
#include "render/gpu/draw/TriangleMesh.h"

#include "display/node/Scale9Mapping.h"
#include "render/gpu/draw/GLDrawContext.h"
#include "render/gpu/draw/TriangleListRecord.h"
#include "render/gpu/tess/FillStyle.h"

namespace render {

namespace {

// Appends x, y, u, v, t. Missing coordinates become 0, 0, 1 and two-value ones get a t of 1, so
// the layout is the same for each kind of input. The index must already be below vertexCount.
void appendTriangleVertex(std::vector<float>& out, const TriangleListRecord& record, uint32_t index) {
    out.push_back(record.vertices[2 * size_t{index}]);
    out.push_back(record.vertices[2 * size_t{index} + 1]);
    if (!record.uvt) {
        out.insert(out.end(), {0.0f, 0.0f, 1.0f});
    } else if (record.hasT) {
        const float* uvt = record.uvt + 3 * size_t{index};
        out.insert(out.end(), {uvt[0], uvt[1], uvt[2]});
    } else {
        const float* uv = record.uvt + 2 * size_t{index};
        out.insert(out.end(), {uv[0], uv[1], 1.0f});
    }
}

// The indices before the first one outside [0, vertexCount).
uint32_t validTriangleIndices(const TriangleListRecord& record, bool& stopped) {
    stopped = false;
    const uint32_t count = record.indexCount > 0 ? uint32_t(record.indexCount) : 0;
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t index = record.indices[i];
        if (index < 0 || uint32_t(index) >= record.vertexCount) {
            stopped = true;
            return i;
        }
    }
    return count;
}

}  // namespace

TriangleMesh::TriangleMesh() = default;
TriangleMesh::~TriangleMesh() = default;

// Under a scale-9 grid the program would take texture coordinates from the mapped
// position, which loses the vertices' own: the vertices are mapped here instead, each
// through its cell, and drawn as they land, so every triangle keeps its texture corners.
bool TriangleMesh::drawWithOverride(GLDrawContext* context, const DrawState& state,
                                    const coreplayer::Scale9Mapping* scale9, FillStyle* overrideFill) {
    if (overrideFill || !context || !style) return false;
    // An empty mesh, or one whose index list was cut down to nothing, counts as drawn.
    if (vertexCount == 0 || (indexed && indexCount == 0)) return true;
    const float* drawn = vertices.data();
    std::vector<float> mapped;
    DrawState onGrid;
    const DrawState* drawState = &state;
    if (scale9) {
        // The grid is passed in per draw, so the mapping works on a copy and the mesh keeps its
        // own positions. Only the first two of each five floats change.
        mapped = vertices;
        for (size_t at = 0; at + 1 < mapped.size(); at += kFloatsPerVertex) {
            Zunder::FloatPoint placed;
            scale9->mapFloatPoint(Zunder::FloatPoint{mapped[at], mapped[at + 1]}, placed);
            mapped[at] = placed.x;
            mapped[at + 1] = placed.y;
        }
        onGrid = state;
        // The mapped points are already where they should land, so the state's matrix must not
        // move them again.
        onGrid.matrix.setFixedIdentity();
        drawState = &onGrid;
        drawn = mapped.data();
    }
    if (!context->setupFill(drawState, nullptr, 0, style.get(), nullptr, 0, nullptr)) return true;
    return context->drawUVTriangles(drawn, vertexCount, indexed ? indices.data() : nullptr, indexCount,
                                    culling);
}

std::unique_ptr<TriangleMesh> buildTriangleMesh(TriangleListRecord& record) {
    // The downcast is valid only for a fill of kind kBitmapFill; another kind ends in a null mesh.
    const auto* fill = record.style && record.style->kind == kBitmapFill
                           ? static_cast<const BitmapFillStyle*>(record.style)
                           : nullptr;
    if (!record.vertices || record.vertexCount < 1 || !fill) return nullptr;
    auto mesh = std::make_unique<TriangleMesh>();
    const bool hasIndices = record.indices && record.indexCount >= 1;
    bool stopped = false;
    if (hasIndices && record.vertexCount >= TriangleMesh::kExpandedVertexCount) {
        uint32_t count = validTriangleIndices(record, stopped);
        if (stopped) count -= count % 3;
        mesh->vertices.reserve(size_t{count} * TriangleMesh::kFloatsPerVertex);
        for (uint32_t i = 0; i < count; ++i)
            appendTriangleVertex(mesh->vertices, record, uint32_t(record.indices[i]));
        mesh->vertexCount = count;
    } else {
        if (hasIndices) {
            uint32_t count = validTriangleIndices(record, stopped);
            // With 4 vertices and the indices 0, 1, 2, 2, 3, 9 the check stops at position 5, and
            // 5 - 5 % 3 keeps the first triangle.
            count -= count % 3;
            mesh->indices.assign(record.indices, record.indices + count);
            mesh->indexCount = count;
            // Set even when no index survived: the mesh then draws nothing instead of drawing its
            // vertices as a plain list.
            mesh->indexed = true;
        }
        mesh->vertices.reserve(size_t{record.vertexCount} * TriangleMesh::kFloatsPerVertex);
        for (uint32_t i = 0; i < record.vertexCount; ++i) appendTriangleVertex(mesh->vertices, record, i);
        mesh->vertexCount = record.vertexCount;
    }
    auto style = std::make_unique<BitmapFillStyle>();
    style->bitmap = fill->bitmap;
    style->repeat = fill->repeat;
    style->smoothing = fill->smoothing;
    style->translucent = fill->translucent;
    if (record.uvt) {
        // Per-vertex coordinates are used as given, through an identity matrix; without them the
        // source fill's own matrix is kept.
        static constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        style->usesUVT = 1;
        style->setMatrix4x4(kIdentity);
    } else {
        for (int i = 0; i < 6; ++i) style->matrix[i] = fill->matrix[i];
        style->usesUVT = 0;
    }
    mesh->style = std::move(style);
    mesh->culling = int32_t(record.culling);
    // Reached only on success; a null return leaves the record as it was.
    record.init();
    return mesh;
}

}  // namespace render
