#pragma once
// The mesh of a drawTriangles list: a ready-to-draw array of x, y, u, v, t vertices
// with 16-bit indices and its own copy of the bitmap fill, drawn in one call. It is a
// `DisplayMesh`, so a mesh group can keep it beside shape meshes.
//
// Indices outside [0, vertex count) end the list at the first such index; the triangles
// before it are kept (the count is rounded down to whole triangles). A list with
// indices and 65,535 vertices or more cannot be indexed in 16 bits, so its triangles
// are expanded into a plain vertex array instead.

#include <cstdint>
#include <memory>
#include <vector>

#include "render/gpu/draw/DisplayMesh.h"

namespace render {

class BitmapFillStyle;
struct TriangleListRecord;

class TriangleMesh final : public DisplayMesh {
public:
    static constexpr uint32_t kFloatsPerVertex = 5;
    // The first vertex count that 16-bit indices cannot reach.
    static constexpr uint32_t kExpandedVertexCount = 65535;

    TriangleMesh();
    ~TriangleMesh() override;

    bool drawWithOverride(GLDrawContext* context, const DrawState& state,
                          const coreplayer::Scale9Mapping* scale9, FillStyle* overrideFill) override;
    uint32_t fillStyleCount() const override { return style ? 1 : 0; }
    uint32_t lineStyleCount() const override { return 0; }
    void setFillStyle(uint32_t, std::unique_ptr<FillStyle>) override {}
    void setLineStyle(uint32_t, std::unique_ptr<LineStyle>) override {}
    bool isEmpty() const override { return vertexCount == 0; }
    void trim() override {}
    size_t byteSize() const override { return 20 * size_t{vertexCount} + 2 * size_t{indexCount}; }
    void useClientMemory() override {}

    std::unique_ptr<BitmapFillStyle> style;
    int32_t culling = 0;
    std::vector<float> vertices;
    uint32_t vertexCount = 0;
    // Empty for a mesh drawn without indices.
    std::vector<uint16_t> indices;
    uint32_t indexCount = 0;
    bool indexed = false;
};

// The mesh of the record, which is cleared; null when the record has no vertices or no
// bitmap fill. The record's texture coordinates, when present, must hold two (three
// with t) floats for each vertex.
std::unique_ptr<TriangleMesh> buildTriangleMesh(TriangleListRecord& record);

}  // namespace render
