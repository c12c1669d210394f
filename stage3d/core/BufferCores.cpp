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
    if (count == numIndices) {
        minIndex = 0xFFFF;
        maxIndex = 0;
    }
    for (uint32_t i = 0; i < count; ++i) {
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

bool IndexBufferCore::upload16(const uint16_t*, uint32_t, uint32_t) {
    return true;
}

bool IndexBufferCore::upload32(const uint32_t*, uint32_t, uint32_t) {
    return true;
}

bool IndexBufferCore::allocate(uint32_t indices) {
    numIndices = indices;
    missing.reset(indices);
    return true;
}

bool VertexBufferCore::uploadBytes(const uint8_t*, uint64_t, uint32_t, uint32_t) {
    return true;
}

bool VertexBufferCore::uploadDoubles(const double*, uint32_t, uint32_t) {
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

}  // namespace stage3d
