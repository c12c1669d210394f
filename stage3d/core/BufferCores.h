#pragma once
// The platform-independent halves of index and vertex buffers: their size, usage and
// which ranges were never uploaded, and for index buffers the smallest and largest index
// uploaded, against which draw validation checks vertex counts. The upload operations
// are a backend's; the ones here keep only the bookkeeping (the inert buffers of
// `NullContext3D` use them). The script natives call them after every argument check,
// with ranges already marked in `missing`.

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
    // `count` 16-bit indices, or the low 16 bits of `count` 32-bit values, from index
    // `startOffset` on. False for a null source (unless count is 0) or a range beyond
    // the buffer.
    virtual bool upload16(const uint16_t* data, uint32_t startOffset, uint32_t count);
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
    // `count` vertices from `startVertex` on: raw bytes `stride` apart, or doubles
    // converted to floats (`dwordsPerVertex` of them a vertex). False for a null source,
    // a stride smaller than a vertex or a range beyond the buffer.
    virtual bool uploadBytes(const uint8_t* data, uint64_t stride, uint32_t startVertex, uint32_t count);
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
