// Drawing morph shapes through the GPU drawing context: the record's mesh for the
// ratio (replayed when the ratio moved), drawn like any shape mesh, and the group of
// records a morph character keeps in the mesh cache.

#include "render/gpu/draw/GLDrawContext.h"
#include "render/gpu/draw/MeshCache.h"
#include "render/gpu/tess/MorphShapeRecord.h"
#include "render/gpu/tess/ShapeMesh.h"

namespace render {

bool MorphShapeRecord::draw(GLDrawContext* context, const DrawState& state,
                            const coreplayer::Scale9Mapping* scale9, float ratio) {
    ShapeMesh* shapeMesh = meshFor(ratio);
    if (!shapeMesh) return false;
    return shapeMesh->draw(context, state, scale9);
}

MorphMeshGroup::MorphMeshGroup() = default;
MorphMeshGroup::~MorphMeshGroup() = default;

void MorphMeshGroup::append(std::unique_ptr<MorphShapeRecord> record) {
    if (!record) return;
    addSize(record->byteSize());
    m_records.push_back(std::move(record));
}

bool MorphMeshGroup::draw(GLDrawContext* context, const DrawState& state,
                          const coreplayer::Scale9Mapping* scale9, float ratio) {
    bool drawn = true;
    for (const auto& record : m_records) drawn = record->draw(context, state, scale9, ratio) && drawn;
    if (cache()) cache()->touch(this);
    return drawn;
}

}  // namespace render
