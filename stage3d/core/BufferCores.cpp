/*
 * Checks upload ranges and tracks the extent of the index values, without storing any buffer
 * contents itself. Both index uploads run through one template with a null destination, which
 * updates the smallest and largest index and copies nothing.
 */
#include "stage3d/core/BufferCores.h"

#include <algorithm>

namespace stage3d {

IndexBufferCore::IndexBufferCore(Context3DCore* owner, uint32_t numIndices, uint32_t bufferUsage)
    : Resource3D(owner), bufferUsage(bufferUsage), numIndices(numIndices) {
    missing.reset(numIndices);
}

template <typename Source>
bool IndexBufferCore::copyIndices(const Source* source, uint16_t* destination, uint32_t count) {
    if (count > numIndices) return false;
    // Replacing the whole buffer makes the old extent meaningless. A partial upload only widens
    // it: if the sole index 9 is overwritten by 3, `maxIndex` stays 9, so the extent may be too
    // wide but not too narrow.
    if (count == numIndices) {
        minIndex = 0xFFFF;
        maxIndex = 0;
    }
    for (uint32_t i = 0; i < count; ++i) {
        // Keeps the low 16 bits, so 0x10002 is recorded and copied as 2.
        uint16_t index = uint16_t(source[i]);
        minIndex = std::min(minIndex, index);
        maxIndex = std::max(maxIndex, index);
        if (destination) destination[i] = index;
    }
    return true;
}

bool IndexBufferCore::copyIndices16(const uint16_t* source, uint16_t* destination, uint32_t count) {
    return copyIndices(source, destination, count);
}

bool IndexBufferCore::copyIndicesLow16(const uint32_t* source, uint16_t* destination, uint32_t count) {
    return copyIndices(source, destination, count);
}

namespace {

bool rangeFits(uint32_t start, uint32_t count, uint32_t total) {
    // The sum is made in 64 bits: 0xFFFFFFFF + 2 would wrap to 1 in 32 bits and pass.
    return uint64_t(start) + count <= total;
}

}  // namespace

bool IndexBufferCore::upload16(const uint16_t* data, uint32_t startOffset, uint32_t count) {
    return (data || count == 0) && rangeFits(startOffset, count, numIndices) &&
           copyIndices16(data, nullptr, count);
}

bool IndexBufferCore::upload32(const uint32_t* data, uint32_t startOffset, uint32_t count) {
    return (data || count == 0) && rangeFits(startOffset, count, numIndices) &&
           copyIndicesLow16(data, nullptr, count);
}

bool IndexBufferCore::allocate(uint32_t indices) {
    numIndices = indices;
    missing.reset(indices);
    return true;
}

bool VertexBufferCore::allocate(uint32_t vertices, uint32_t dwords) {
    numVertices = vertices;
    dwordsPerVertex = dwords;
    missing.reset(vertices);
    return true;
}

VertexBufferCore::VertexBufferCore(Context3DCore* owner, uint32_t numVertices, uint32_t dwordsPerVertex,
                                   uint32_t bufferUsage, uint32_t instancesPerElement)
    : Resource3D(owner),
      bufferUsage(bufferUsage),
      dwordsPerVertex(dwordsPerVertex),
      numVertices(numVertices),
      instancesPerElement(instancesPerElement) {
    missing.reset(numVertices);
}

bool VertexBufferCore::uploadBytes(const uint8_t* data, uint64_t stride, uint32_t startVertex,
                                   uint32_t count) {
    // A dword is 4 bytes, so 5 dwords per vertex need a stride of at least 20.
    return (data || count == 0) && stride >= uint64_t(dwordsPerVertex) * 4 &&
           rangeFits(startVertex, count, numVertices);
}

bool VertexBufferCore::uploadDoubles(const double* data, uint32_t startVertex, uint32_t count) {
    return (data || count == 0) && rangeFits(startVertex, count, numVertices);
}

}  // namespace stage3d
