#include "stage3d/gles/GLVertexBuffer.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "stage3d/gles/GLContext3D.h"

namespace stage3d {

namespace {

// Copies `count` vertices of `vertexBytes` from a source whose vertices lie `stride`
// bytes apart into contiguous memory.
void gatherVertices(uint8_t* destination, const uint8_t* source, uint64_t stride, uint64_t vertexBytes,
                    uint32_t count) {
    if (stride == vertexBytes) {
        std::memcpy(destination, source, size_t(vertexBytes * count));
        return;
    }
    for (uint32_t v = 0; v < count; ++v)
        std::memcpy(destination + v * vertexBytes, source + v * stride, size_t(vertexBytes));
}

}  // namespace

GLVertexBuffer::GLVertexBuffer(GLContext3D* owner, uint32_t bufferUsage, uint32_t instancesPerElement)
    : VertexBufferCore(owner, 0, 0, bufferUsage, instancesPerElement) {}

GLVertexBuffer::~GLVertexBuffer() {
    releaseStorage();
}

GLContext3D* GLVertexBuffer::owner() const {
    return static_cast<GLContext3D*>(context);
}

void GLVertexBuffer::detachContext() {
    releaseStorage();
    VertexBufferCore::detachContext();
}

void GLVertexBuffer::releaseStorage() {
    storage.release(owner(), id);
    if (context && numVertices != 0 && dwordsPerVertex != 0)
        context->releaseResource(uint32_t(ResourceKind::VertexBuffer), byteSize());
    numVertices = 0;
    dwordsPerVertex = 0;
}

bool GLVertexBuffer::allocate(uint32_t vertices, uint32_t dwords) {
    if (vertices == numVertices && dwords == dwordsPerVertex && isValid()) return true;
    if (vertices == 0 || dwords == 0) return false;
    releaseStorage();
    const uint64_t words = uint64_t(vertices) * dwords;
    if (!storage.allocate(owner(), GL_ARRAY_BUFFER, words * 4, words < kShadowedWordsBelow, bufferUsage))
        return false;
    numVertices = vertices;
    dwordsPerVertex = dwords;
    missing.reset(vertices);
    return true;
}

void GLVertexBuffer::bindForUse(GLContext3D& gl) {
    GLStateCache& cache = gl.stateCache();
    if (cache.arrayBuffer == id && !(gl.device().adrenoWorkarounds && gl.programChanged)) return;
    gl.gl().glBindBuffer(GL_ARRAY_BUFFER, storage.bufferName);
    cache.arrayBuffer = id;
}

// A source whose vertices lie further apart than one vertex is gathered first, so that
// the buffer receives the vertices and not the bytes between them.
bool GLVertexBuffer::uploadBytes(const uint8_t* data, uint64_t stride, uint32_t startVertex, uint32_t count) {
    if (!data || count == 0 || stride == 0 || uint64_t(startVertex) + count > numVertices ||
        stride / 4 < dwordsPerVertex)
        return false;
    const uint64_t vertexBytes = uint64_t(dwordsPerVertex) * 4;
    const uint64_t offset = startVertex * vertexBytes;
    if (!storage.useBufferObject) {
        if (!storage.shadow) return false;
        gatherVertices(storage.shadow.get() + offset, data, stride, vertexBytes, count);
        return true;
    }
    return GLBufferStorage::inScope(owner(), [&](GLContext3D& gl) {
        bindForUse(gl);
        const uint64_t bytes = vertexBytes * count;
        const bool whole = startVertex == 0 && count == numVertices;
        if (stride == vertexBytes) {
            storage.send(gl, GL_ARRAY_BUFFER, offset, bytes, data, whole, bufferUsage);
            return true;
        }
        std::unique_ptr<uint8_t[]> gathered(new uint8_t[size_t(bytes)]);
        gatherVertices(gathered.get(), data, stride, vertexBytes, count);
        storage.send(gl, GL_ARRAY_BUFFER, offset, bytes, gathered.get(), whole, bufferUsage);
        return true;
    });
}

bool GLVertexBuffer::uploadDoubles(const double* data, uint32_t startVertex, uint32_t count) {
    if (!data || count == 0 || uint64_t(startVertex) + count > numVertices) return false;
    const uint64_t values = uint64_t(count) * dwordsPerVertex;
    const uint64_t vertexBytes = uint64_t(dwordsPerVertex) * 4;
    const uint64_t offset = startVertex * vertexBytes;
    auto convert = [&](uint8_t* destination) {
        auto* floats = reinterpret_cast<float*>(destination);
        for (uint64_t i = 0; i < values; ++i) floats[i] = float(data[i]);
    };
    if (!storage.useBufferObject) {
        if (!storage.shadow) return false;
        convert(storage.shadow.get() + offset);
        return true;
    }
    return GLBufferStorage::inScope(owner(), [&](GLContext3D& gl) {
        bindForUse(gl);
        const uint64_t bytes = values * 4;
        if (storage.shadow) {
            convert(storage.shadow.get() + offset);
            storage.pendingBytes = std::max(storage.pendingBytes, offset + bytes);
            return true;
        }
        std::unique_ptr<uint8_t[]> converted(new uint8_t[size_t(bytes)]);
        convert(converted.get());
        storage.send(gl, GL_ARRAY_BUFFER, offset, bytes, converted.get(),
                     startVertex == 0 && count == numVertices, bufferUsage);
        return true;
    });
}

}  // namespace stage3d
