#pragma once
// A GL buffer object holding a mesh's vertices (kind 0, an array buffer) or its 16-bit
// indices (kind 1, an element-array buffer), filled once and kept by its owner. Its
// name comes from the drawing context, which recycles the names of released buffers
// instead of deleting them; the context deletes them only when it releases its GL
// resources.
//
// A released buffer has neither name nor context: uploads and binds then do nothing,
// and the owner makes a new buffer.

#include <cstdint>

#include "render/gpu/context/GLFunctions.h"

namespace render {

class GLDrawContext;

class GLVertexBuffer {
public:
    static constexpr uint32_t kArrayBuffer = 0;
    static constexpr uint32_t kElementBuffer = 1;

    GLVertexBuffer(GLDrawContext* context, GLuint name) : context(context), name(name) {}
    // Gives the name back to the context when it still has one.
    virtual ~GLVertexBuffer();
    GLVertexBuffer(const GLVertexBuffer&) = delete;
    GLVertexBuffer& operator=(const GLVertexBuffer&) = delete;

    virtual bool isValid() const { return name != 0; }
    // Stores `componentCount` components of `componentBytes` bytes for each of
    // `vertexCount` vertices. False (and nothing stored) without a name or when the
    // driver refused the storage.
    virtual bool uploadVertices(uint32_t componentBytes, uint32_t componentCount, uint32_t vertexCount,
                                const void* data);
    virtual bool uploadIndices(uint32_t count, const uint16_t* data);
    virtual void bind();
    virtual void unbind();
    virtual uint32_t getElementCount() const { return elementCount; }
    virtual uint32_t getComponentCount() const { return componentCount; }
    // Returns the name to the context's free names and leaves the context.
    virtual void release();

    GLuint getName() const { return name; }
    uint32_t getKind() const { return kind; }
    uint32_t getComponentBytes() const { return componentBytes; }

private:
    friend class GLDrawContext;
    GLenum target() const { return kind == kElementBuffer ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER; }
    bool store(size_t bytes, const void* data);

    GLDrawContext* context;
    GLuint name;
    uint32_t elementCount = 0;
    uint32_t componentCount = 0;
    uint32_t componentBytes = 0;
    uint32_t kind = kArrayBuffer;
};

}  // namespace render
