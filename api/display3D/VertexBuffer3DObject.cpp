/*
 * Creates a vertex buffer core and fills it from a script vector of doubles or from a byte array.
 * Both uploads check their arguments first, record the vertices in the core's missing tracker,
 * pass the data on and then send a metric of the same data.
 */
#include "api/display3D/VertexBuffer3DObject.h"

#include <vector>

#include "stage3d/core/BufferCores.h"
#include "stage3d/core/Context3DCore.h"
#include "stage3d/core/Stage3DErrorId.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/builtins/objects/VectorObject.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

using stage3d::Stage3DErrorId::BadInputSize;

void VertexBuffer3DObject::init(stage3d::Context3DCore* context, uint32_t numVertices,
                                uint32_t dwordsPerVertex, uint32_t bufferUsage,
                                uint32_t instancesPerElement) {
    adoptBuffer(context->createVertexBuffer(numVertices, dwordsPerVertex, bufferUsage, instancesPerElement),
                numVertices, Stage3DCallSpan::Call::VertexBufferDispose);
}

stage3d::VertexBufferCore* VertexBuffer3DObject::resource() const {
    // The cast holds because init hands the base class a vertex buffer core.
    return static_cast<stage3d::VertexBufferCore*>(m_resource);
}

// `numVertices` is taken as unsigned, so a negative count asks for more values than any
// vector holds; the product is formed in 64 bits.
void VertexBuffer3DObject::uploadFromVector(ScriptObject* data, int32_t startVertex, int32_t numVertices) {
    // Null data raises an error even on a disposed buffer, because this test comes first;
    // otherwise a disposed buffer ignores the call.
    if (!data) toplevel()->throwNullArgumentError("data");
    if (isDisposed()) return;
    requireContext();
    auto* vector = static_cast<DoubleVectorObject*>(data);
    // With 3 dwords a vertex, 4 vertices need 12 values; a count of -1 stands for 4294967295
    // vertices and fails the length test.
    const uint64_t needed = uint64_t(resource()->dwordsPerVertex) * uint32_t(numVertices);
    if (vector->getLength() < needed) toplevel()->throwRangeError(BadInputSize);
    prepareUpload();
    if (!resource()->missing.markUploaded(uint32_t(startVertex), uint32_t(numVertices)))
        toplevel()->throwRangeError(BadInputSize);
    // Copied into one contiguous array, which the upload and the metric both read; 12 values make
    // 96 metric bytes.
    std::vector<double> values(static_cast<size_t>(needed));
    for (uint32_t i = 0; i < uint32_t(needed); ++i) values[i] = vector->list().get(i);
    resource()->uploadDoubles(values.data(), uint32_t(startVertex), uint32_t(numVertices));
    Stage3DCallSpan::ofObject(this).sendMetric(
        Stage3DCallSpan::Call::VertexBufferUploadDouble,
        {this, Stage3DCallSpan::Bytes{values.data(), needed * 8}, startVertex, numVertices});
}

void VertexBuffer3DObject::uploadFromByteArray(ScriptObject* data, int32_t byteArrayOffset,
                                               int32_t startVertex, int32_t numVertices) {
    if (!data) toplevel()->throwNullArgumentError("data");
    if (isDisposed()) return;
    requireContext();
    ByteArray& bytes = static_cast<ByteArrayObject*>(data)->byteArray();
    const int64_t length = bytes.length();
    // At least one byte must follow the offset, even for zero vertices: length 48 with offset 48
    // is refused.
    if (byteArrayOffset < 0 || length <= byteArrayOffset) toplevel()->throwRangeError(BadInputSize);
    const uint64_t vertexBytes = uint64_t(resource()->dwordsPerVertex) * 4;
    // The size test comes first, so data that is too short marks no vertices as uploaded. At 3
    // dwords a vertex, 4 vertices need 48 bytes after the offset.
    if (uint64_t(length - byteArrayOffset) < uint64_t(uint32_t(numVertices)) * vertexBytes ||
        !resource()->missing.markUploaded(uint32_t(startVertex), uint32_t(numVertices)))
        toplevel()->throwRangeError(BadInputSize);
    prepareUpload();
    const uint8_t* source = bytes.readableArray() + byteArrayOffset;
    const uint64_t uploadedBytes = uint64_t(uint32_t(numVertices)) * vertexBytes;
    std::vector<uint8_t> copy;
    // Another worker may write to a shareable array at any time, so a private copy keeps the
    // upload and the metric on the same bytes.
    if (bytes.isShareable()) {
        copy.assign(source, source + size_t(uploadedBytes));
        source = copy.data();
    }
    resource()->uploadBytes(source, vertexBytes, uint32_t(startVertex), uint32_t(numVertices));
    Stage3DCallSpan::ofObject(this).sendMetric(
        Stage3DCallSpan::Call::VertexBufferUpload,
        {this, Stage3DCallSpan::Bytes{source, uploadedBytes}, uint32_t(vertexBytes), uint32_t(startVertex),
         uint32_t(numVertices)});
}

}  // namespace Quenvar
