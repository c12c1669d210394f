// Shape tag bodies from outside through the GPU renderer's tessellator on the CPU: the
// shape reader, the path builder and fill sweep, the vertex build, the fill
// triangulation and the stroke build, no GL. The first byte picks the tag version (bits
// 0-1: DefineShape 1 to 4), the non-zero rule (bit 2), the wide flag (bit 3), the
// flattening tolerance (bits 4-6) and a morph body (bit 7); the rest is the body after
// its id and bounds (for version 4 after the edge bounds and flags too): style arrays,
// then records. A morph body (bit 0: DefineMorphShape 1 or 2) starts at its end-records
// offset; its record is replayed at the start, the middle and the end.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "display/swf/SParser.h"
#include "display/swf/ShapeRecordReader.h"
#include "render/gpu/draw/MeshCache.h"
#include "render/gpu/tess/FillTriangulation.h"
#include "render/gpu/tess/MorphShapeRecord.h"
#include "render/gpu/tess/ShapeMesh.h"
#include "render/gpu/tess/ShapePathBuilder.h"
#include "render/gpu/tess/StrokeTessellation.h"
#include "render/gpu/tess/VertexBuild.h"

namespace {

void tessellateShapeMesh(render::ShapeMesh& mesh, int32_t tolerance) {
    if (!mesh.isUsable() || !render::buildVertices(mesh, tolerance)) return;
    for (auto& path : mesh.fillPaths) render::triangulate(*path);
    for (auto& path : mesh.linePaths) {
        if (!path) continue;
        const render::LineStyle* style = mesh.lineStyleAt(path->lineStyleIndex);
        const render::StrokeParameters stroke = style ? style->stroke : render::StrokeParameters{};
        render::buildStroke(*path, stroke, true, false, tolerance);
        for (uint16_t index : path->triangleIndices)
            if (index >= mesh.vertexCount()) __builtin_trap();
    }
    for (auto& path : mesh.fillPaths)
        for (uint16_t index : path->triangles)
            if (index >= mesh.vertexCount()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1 << 20)) return 0;
    const uint8_t switches = data[0];
    const bool morph = (switches & 0x80) != 0;
    const int version = morph ? (switches & 1) + 1 : (switches & 3) + 1;
    std::vector<uint8_t> body(data + 1, data + size);
    coreplayer::SParser parser;
    parser.attach(body.data(), 0, int32_t(body.size()));
    render::ShapeReaderState state;
    state.withAlpha = version >= 3;
    state.nonZeroWinding = (switches & 4) != 0;
    render::ShapePathBuilder builder;
    const int32_t tolerance = 1 << (((switches >> 4) & 7) * 3 / 2);
    if (morph) {
        render::MorphShapeRecorder recorder(&builder);
        auto group = render::readMorphShape(state, recorder, parser, version == 2, (switches & 8) != 0);
        if (!group) return 0;
        for (const auto& record : group->records())
            for (float ratio : {0.0f, 0.5f, 1.0f})
                if (render::ShapeMesh* mesh = record->meshFor(ratio)) tessellateShapeMesh(*mesh, tolerance);
        return 0;
    }
    auto group = render::readShape(state, builder, parser, version == 4, (switches & 8) != 0);
    if (!group) return 0;
    for (const auto& displayMesh : group->meshes())
        tessellateShapeMesh(static_cast<render::ShapeMesh&>(*displayMesh), tolerance);
    return 0;
}
