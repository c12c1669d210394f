#pragma once
// The native half of an IndexBuffer3D, over an `IndexBufferCore`. Index values are
// 16-bit: a 32-bit source keeps the low half of each value, and a byte array is read in
// the platform's (little-endian) order whatever its endian setting.

#include <cstdint>

#include "api/display3D/Resource3DObject.h"

namespace stage3d {
class Context3DCore;
class IndexBufferCore;
}  // namespace stage3d

namespace Quenvar {

class IndexBuffer3DObject : public Resource3DObject {
public:
    using Resource3DObject::Resource3DObject;

    // ArgumentError 3672 when the core made is not valid.
    void init(stage3d::Context3DCore* context, uint32_t numIndices, uint32_t bufferUsage);
    stage3d::IndexBufferCore* resource() const;

    // ----- natives
    void uploadFromVector(ScriptObject* data, int32_t startOffset, int32_t count);
    void uploadFromByteArray(ScriptObject* data, int32_t byteArrayOffset, int32_t startOffset, int32_t count);
    void dispose() { disposeResource(); }
};

}  // namespace Quenvar
