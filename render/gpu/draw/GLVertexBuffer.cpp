/*
 * Fills a GL buffer object with vertices or indices and records their layout. Both upload methods
 * go through `store` and need a nonzero `name`; `release` passes the buffer to its context for
 * recycling and detaches it.
 */
#include "render/gpu/draw/GLVertexBuffer.h"

#include <cstddef>

#include "render/gpu/draw/GLDrawContext.h"

namespace render {

GLVertexBuffer::~GLVertexBuffer() {
    if (name != 0) release();
}

bool GLVertexBuffer::store(size_t bytes, const void* data) {
    const GLFunctions& gl = context->gl();
    const GLenum bindTarget = target();
    // Errors left by earlier calls are cleared first, so that the check below reflects this
    // upload.
    context->drainGLErrors();
    gl.glBindBuffer(bindTarget, name);
    gl.glBufferData(bindTarget, GLsizeiptr(bytes), data, GL_STATIC_DRAW);
    const bool stored = context->drainGLErrors() == GL_NO_ERROR;
    gl.glBindBuffer(bindTarget, 0);
    return stored;
}

bool GLVertexBuffer::uploadVertices(uint32_t bytesPerComponent, uint32_t components, uint32_t vertexCount,
                                    const void* data) {
    if (name == 0) return false;
    kind = kArrayBuffer;
    // The counts are cleared before storing, so a failed upload leaves a buffer that claims no
    // elements.
    elementCount = componentCount = componentBytes = 0;
    const size_t bytes = size_t(components) * bytesPerComponent * vertexCount;
    if (!store(bytes, data)) return false;
    componentBytes = bytesPerComponent;
    componentCount = components;
    elementCount = vertexCount;
    return true;
}

bool GLVertexBuffer::uploadIndices(uint32_t count, const uint16_t* data) {
    if (name == 0) return false;
    kind = kElementBuffer;
    elementCount = componentCount = 0;
    componentBytes = 2;
    if (!store(size_t(count) * sizeof(uint16_t), data)) return false;
    elementCount = count;
    return true;
}

void GLVertexBuffer::bind() {
    if (name != 0) context->gl().glBindBuffer(target(), name);
}

void GLVertexBuffer::unbind() {
    if (name != 0) context->gl().glBindBuffer(target(), 0);
}

void GLVertexBuffer::release() {
    if (context) context->recycleVertexBuffer(this);
    // Clearing both fields keeps the destructor from recycling the buffer a second time.
    context = nullptr;
    name = 0;
    elementCount = componentCount = 0;
}

}  // namespace render
