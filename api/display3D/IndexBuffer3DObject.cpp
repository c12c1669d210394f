/*
 * Creates the index buffer's core and copies index values into it, from a vector of 32-bit values
 * or from raw bytes read as 16-bit ones. Both uploads return silently once the object is disposed,
 * and raise a range error for sizes that don't fit. Each marks the written range in the core's
 * `missing` record, flushes and renews the id, hands the values over and then sends a metric; the
 * two differ in whether the mark or the flush comes first.
 */
#include "api/display3D/IndexBuffer3DObject.h"

#include <vector>

#include "stage3d/core/BufferCores.h"
#include "stage3d/core/Context3DCore.h"
#include "stage3d/core/Stage3DErrorId.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/builtins/objects/VectorObject.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

using stage3d::Stage3DErrorId::BadInputSize;

void IndexBuffer3DObject::init(stage3d::Context3DCore* context, uint32_t numIndices, uint32_t bufferUsage) {
    adoptBuffer(context->createIndexBuffer(numIndices, bufferUsage), numIndices,
                Stage3DCallSpan::Call::IndexBufferDispose);
}

stage3d::IndexBufferCore* IndexBuffer3DObject::resource() const {
    return static_cast<stage3d::IndexBufferCore*>(m_resource);
}

// The vector's first `count` values go to indices startOffset onwards. Flushing and the
// new id come before the range check, so a call that fails it has still renewed the id.
void IndexBuffer3DObject::uploadFromVector(ScriptObject* data, int32_t startOffset, int32_t count) {
    if (!data) toplevel()->throwNullArgumentError("data");
    if (isDisposed()) return;
    auto* vector = static_cast<UIntVectorObject*>(data);
    // A negative `count` is ruled out first, so the cast can't turn -1 into a huge unsigned
    // length.
    if (count < 0 || vector->getLength() < uint32_t(count)) toplevel()->throwRangeError(BadInputSize);
    requireContext();
    prepareUpload();
    if (!resource()->missing.markUploaded(uint32_t(startOffset), uint32_t(count)))
        toplevel()->throwRangeError(BadInputSize);
    std::vector<uint32_t> values(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) values[size_t(i)] = vector->list().get(uint32_t(i));
    resource()->upload32(values.data(), uint32_t(startOffset), uint32_t(count));
    Stage3DCallSpan::ofObject(this).sendMetric(
        Stage3DCallSpan::Call::IndexBufferUpload32,
        {this, Stage3DCallSpan::Bytes{values.data(), uint64_t(count) * 4}, startOffset, count});
}

// 16-bit values in the platform's byte order from the byte offset on. A shareable array
// another worker may grow or shrink is copied first, so the core reads stable bytes.
void IndexBuffer3DObject::uploadFromByteArray(ScriptObject* data, int32_t byteArrayOffset,
                                              int32_t startOffset, int32_t count) {
    if (!data) toplevel()->throwNullArgumentError("data");
    if (isDisposed()) return;
    requireContext();
    ByteArray& bytes = static_cast<ByteArrayObject*>(data)->byteArray();
    const int64_t length = bytes.length();
    // markUploaded changes the core's record, so it comes last and runs only when the byte range
    // fits. With 10 bytes and offset 4, a count of 3 needs exactly the 6 left and passes, while 4
    // needs 8 and fails. An offset equal to the length fails even for a count of 0.
    if (byteArrayOffset < 0 || startOffset < 0 || count < 0 || length <= byteArrayOffset ||
        length - byteArrayOffset < 2 * int64_t(count) ||
        !resource()->missing.markUploaded(uint32_t(startOffset), uint32_t(count)))
        toplevel()->throwRangeError(BadInputSize);
    prepareUpload();
    const uint8_t* source = bytes.readableArray() + byteArrayOffset;
    // Declared outside the branch because the metric still reads it after the upload.
    std::vector<uint16_t> copy;
    const void* uploaded = source;
    // An odd address can't be read as uint16_t directly, so those values are put together low byte
    // first: 0x34, 0x12 gives 0x1234.
    if (bytes.isShareable() || (reinterpret_cast<uintptr_t>(source) & 1) != 0) {
        copy.resize(size_t(count));
        for (int32_t i = 0; i < count; ++i)
            copy[size_t(i)] = uint16_t(source[2 * i] | source[2 * i + 1] << 8);
        resource()->upload16(copy.data(), uint32_t(startOffset), uint32_t(count));
        uploaded = copy.data();
    } else {
        resource()->upload16(reinterpret_cast<const uint16_t*>(source), uint32_t(startOffset),
                             uint32_t(count));
    }
    Stage3DCallSpan::ofObject(this).sendMetric(Stage3DCallSpan::Call::IndexBufferUpload16,
                                               {this, Stage3DCallSpan::Bytes{uploaded, uint64_t(count) * 2},
                                                uint32_t(startOffset), uint32_t(count)});
}

}  // namespace Quenvar
