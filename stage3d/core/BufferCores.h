#pragma once
// The platform-independent halves of index and vertex buffers: their size, usage and
// which ranges were never uploaded, and for index buffers the smallest and largest index
// uploaded, against which draw validation checks vertex counts. The upload operations
// are a backend's.

#include <cstdint>

#include "stage3d/core/Context3DTypes.h"
#include "stage3d/core/MissingRanges.h"
#include "stage3d/core/Resource3D.h"

namespace stage3d {

class IndexBufferCore : public Resource3D {
public:
    IndexBufferCore(Context3DCore* owner, uint32_t numIndices, uint32_t bufferUsage);
    uint32_t resourceType() const override { return uint32_t(ResourceKind::IndexBuffer); }
    virtual bool isValid() const { return numIndices != 0; }
    // A backend's storage operations. The core's own buffers (those of the inert context)
    // keep no data and accept every upload.
    virtual bool upload16(const uint16_t* data, uint32_t startOffset, uint32_t count);
    // The low 16 bits of each value.
    virtual bool upload32(const uint32_t* data, uint32_t startOffset, uint32_t count);
    virtual bool allocate(uint32_t indices);

    // Record the range of `count` source indices (16-bit values, or the low 16 bits of
    // 32-bit values) and copy them to `destination` when one is given. False when count
    // exceeds the buffer; a whole-buffer upload starts the range afresh.
    bool copyIndices16(const uint16_t* source, uint16_t* destination, uint32_t count);
    bool copyIndicesLow16(const uint32_t* source, uint16_t* destination, uint32_t count);

    uint32_t bufferUsage;
    MissingRanges missing;
    uint32_t numIndices;
    uint16_t minIndex = 0xFFFF;
    uint16_t maxIndex = 0;

private:
    template <typename Source>
    bool copyIndices(const Source* source, uint16_t* destination, uint32_t count);
};

class VertexBufferCore : public Resource3D {
public:
    VertexBufferCore(Context3DCore* owner, uint32_t numVertices, uint32_t dwordsPerVertex,
                     uint32_t bufferUsage, uint32_t instancesPerElement);
    uint32_t resourceType() const override { return uint32_t(ResourceKind::VertexBuffer); }
    virtual bool isValid() const { return dwordsPerVertex != 0 && numVertices != 0; }
    // As for index buffers. `stride` is the distance in bytes between two source vertices.
    virtual bool uploadBytes(const uint8_t* data, uint64_t stride, uint32_t startVertex, uint32_t count);
    // Converted to 32-bit floats.
    virtual bool uploadDoubles(const double* data, uint32_t startVertex, uint32_t count);
    virtual bool allocate(uint32_t vertices, uint32_t dwords);

    uint32_t bufferUsage;
    MissingRanges missing;
    uint32_t dwordsPerVertex;
    uint32_t numVertices;
    // 0 for per-vertex data.
    uint32_t instancesPerElement;
};

}  // namespace stage3d
