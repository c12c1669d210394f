#pragma once
// The native half of a VertexBuffer3D, over a `VertexBufferCore` of `dwordsPerVertex`
// 32-bit words per vertex.

#include <cstdint>

#include "api/display3D/Resource3DObject.h"

namespace stage3d {
class Context3DCore;
class VertexBufferCore;
}  // namespace stage3d

namespace Quenvar {

class VertexBuffer3DObject : public Resource3DObject {
public:
    using Resource3DObject::Resource3DObject;

    // ArgumentError 3672 when the core made is not valid.
    void init(stage3d::Context3DCore* context, uint32_t numVertices, uint32_t dwordsPerVertex,
              uint32_t bufferUsage, uint32_t instancesPerElement);
    stage3d::VertexBufferCore* resource() const;

    // ----- natives
    void uploadFromVector(ScriptObject* data, int32_t startVertex, int32_t numVertices);
    void uploadFromByteArray(ScriptObject* data, int32_t byteArrayOffset, int32_t startVertex,
                             int32_t numVertices);
    void dispose() { disposeResource(); }
};

}  // namespace Quenvar
